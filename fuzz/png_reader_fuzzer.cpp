// Fuzzes our PNG reader against the image library: whenever the reader takes a file, the
// library must decode the same file to exactly the same pixels. The first input byte
// picks whether every chunk's checksum is made right first (odd) or left as it comes,
// so that changes inside chunks reach the parts behind the checksums.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "kit_conversion/image_library.hpp"
#include "kit_conversion/png_reader.hpp"
#include "kit_factory.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    varnick::cap_decoder_pixels(*argv);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<unsigned char> png(data + 1, data + size);
    if (data[0] & 1) varnick::factory::fix_png_checksums(png);

    static varnick::PngReader reader;  // reused, as in a run
    cv::Mat ours(3, 3, CV_8UC4, cv::Scalar::all(7));
    if (!reader.decode(png.data(), png.size(), ours)) {
        if (!ours.empty()) std::abort();  // a refused file leaves nothing behind
        return 0;
    }
    cv::Mat library;
    try {
        library = cv::imdecode(png, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        std::abort();  // the library refuses a file the reader took
    }
    if (library.empty() || library.type() != ours.type() || library.size() != ours.size()) std::abort();
    if (cv::norm(library, ours, cv::NORM_INF) != 0.0) std::abort();
    return 0;
}
