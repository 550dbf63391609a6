// Fuzzes the whole work on one kit texture: bytes in, a log line or a PNG out, with the
// template fixed. Any exception is a handled failure; a crash, leak or sanitizer report
// is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core/utils/logger.hpp>

#include "codecs/image_library.hpp"
#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"

namespace {

varnick::TemplateSheet& sheet() {
    static varnick::TemplateSheet instance = [] {
        const auto path = std::filesystem::temp_directory_path() / "varnick-fuzz-template.png";
        varnick::factory::write_png(path, varnick::factory::make_template());
        return varnick::TemplateSheet(path);
    }();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    varnick::prepare_library_environment();
    // Only the log level: muting standard error would hide the fuzzer's own reports.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static varnick::KitBuffers buffers;
    buffers.file.assign(data, data + size);
    try {
        const varnick::PreparedKit kit = varnick::prepare_kit_bytes("'fuzz.png'", sheet(), buffers);
        if (kit.outcome == varnick::KitOutcome::rejected) {
            (void)varnick::size_rejection_line("2026-01-01 00:00:00", "/uni/fuzz.png", kit.tamanio.cols,
                                               kit.tamanio.rows, kit.tamanio.channels);
        } else if (kit.outcome == varnick::KitOutcome::converted && buffers.png.size() < 8) {
            std::abort();  // a converted kit always has PNG bytes
        }
    } catch (const std::exception&) {
    }
    return 0;
}
