// Fuzzes our PNG reader against the image library: whenever the reader takes a file, the
// library must decode the same file to exactly the same pixels, or refuse it for its
// compressed stream alone, which zlib refuses and our inflaters take (each takes a few
// streams zlib calls invalid, to the stream's checksummed bytes). The first input byte
// picks whether every chunk's checksum is made right first (odd) or left as it comes,
// so that changes inside chunks reach the parts behind the checksums.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "codecs/image_library.hpp"
#include "kit_factory.hpp"
#include "png/reader.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    varnick::prepare_library_environment();
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return 0;
}

namespace {

// True when zlib takes the file's image data (every IDAT chunk's body, in order) as one
// stream of exactly `expected` bytes.
bool zlib_takes_image_data(const std::vector<unsigned char>& png, std::size_t expected) {
    std::vector<unsigned char> stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = varnick::factory::get_png_u32(&png[at]);
        if (length > png.size() - at - 12) break;
        if (std::equal(png.begin() + long(at) + 4, png.begin() + long(at) + 8, "IDAT")) {
            stream.insert(stream.end(), png.begin() + long(at) + 8, png.begin() + long(at + 8 + length));
        }
        at += 12 + length;
    }
    std::vector<unsigned char> rows(expected);
    uLongf size = static_cast<uLongf>(expected);
    return uncompress(rows.data(), &size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK && size == expected;
}

}  // namespace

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
    }
    if (library.empty()) {
        // The library refuses a file the reader took: only its stream may be why.
        if (zlib_takes_image_data(png, std::size_t(ours.rows) * (1 + 4 * std::size_t(ours.cols)))) std::abort();
        return 0;
    }
    if (library.type() != ours.type() || library.size() != ours.size()) std::abort();
    if (cv::norm(library, ours, cv::NORM_INF) != 0.0) std::abort();
    return 0;
}
