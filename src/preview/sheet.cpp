/*
 * Builds one file's before and after pictures in memory. The conversion fills one set of buffers
 * with the file's bytes and, when it converts, the new PNG; both are then decoded by the same path
 * and brought to 8-bit BGRA. A failure on one side is kept as words, so the other picture can
 * still be shown.
 */
#include "preview/sheet.hpp"

#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "platform/native_path.hpp"

namespace varnick::preview {
namespace {

// `bytes` decoded as a run decodes a kit (our reader, else the image library).
cv::Mat decoded(const std::string& what, const std::vector<unsigned char>& bytes) {
    // Buffers of its own, so the caller's file bytes stay untouched for the second decode.
    KitBuffers buffers;
    buffers.file = bytes;
    decode_kit(what, buffers);
    return as_bgra8(buffers.decoded);
}

std::string quoted(const fs::path& kit) { return "'" + platform::display(kit) + "'"; }

}  // namespace

cv::Mat as_bgra8(const cv::Mat& image) {
    cv::Mat eight = image;
    // 257 is 65535 / 255, so full range maps onto full range: 65535 gives 255, 32896 gives 128.
    if (image.depth() == CV_16U) image.convertTo(eight, CV_8U, 1.0 / 257.0);
    if (eight.depth() != CV_8U) throw std::runtime_error("an image of an unusual sample depth");
    cv::Mat bgra;
    switch (eight.channels()) {
        case 1:
            cv::cvtColor(eight, bgra, cv::COLOR_GRAY2BGRA);
            break;
        case 2: {
            // Grey with alpha: the grey into each colour, the alpha kept.
            cv::Mat planes[2];
            cv::split(eight, planes);
            cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, bgra);
            break;
        }
        case 3:
            cv::cvtColor(eight, bgra, cv::COLOR_BGR2BGRA);
            break;
        default:
            // Copied, because `eight` may still share the caller's pixels.
            bgra = eight.clone();
            break;
    }
    return bgra;
}

KitPictures SheetMaker::pictures(const fs::path& kit) {
    KitPictures out;
    if (is_kit_text(kit)) return out;
    const std::string what = quoted(kit);
    KitBuffers buffers;
    try {
        const PreparedKit prepared = convertir_kit_pes5(kit, sheet_, buffers);
        // A kit that a run would only log ends with neither sheet nor error.
        if (prepared.outcome == KitOutcome::converted) {
            out.png = buffers.png;
            out.sheet = decoded(what, out.png);
        }
    } catch (const std::exception& e) {
        out.sheet_error = e.what();
    }
    if (buffers.file.empty()) {  // not read, or nothing in it: the conversion said why
        out.as_it_is_error = out.sheet_error;
        return out;
    }
    try {
        out.as_it_is = decoded(what, buffers.file);
    } catch (const std::exception& e) {
        out.as_it_is_error = e.what();
    }
    return out;
}

}  // namespace varnick::preview
