/*
 * Turns the bytes of a kit into the PNG bytes of a finished sheet: the kit is decoded, checked for
 * its shape, brought to 8 bits, pasted over the template and encoded. The steps hand their work on
 * through KitBuffers, from `file` to `decoded` to `img1` to `png`, and the buffers are reused from
 * kit to kit, so each thread needs its own. A TemplateSheet that decodes once can serve several
 * threads. A wrong shape or an encoder's refusal comes back as an outcome, while a kit or template
 * that cannot be decoded ends in an exception.
 */
#include "kit/kit_texture.hpp"

#include <functional>
#include <stdexcept>

#include "codecs/library_codecs.hpp"
#include "kit/kit_files.hpp"
#include "platform/files.hpp"
#include "platform/native_path.hpp"
#include "png/reader.hpp"

namespace varnick {

using platform::display;

namespace {

// Decodes into `image`, which is emptied first. When no decoder recognises the bytes,
// or the header cannot be read, the decoder leaves its target untouched and returns it
// as it is: reusing an earlier kit's image here would hand that kit's pixels on as this
// file's, so the memory is never reused.
void decode_into(const std::vector<unsigned char>& bytes, cv::Mat& image, const std::string& what) {
    image.release();
    if (bytes.empty()) throw std::runtime_error(what + " is empty");
    bool decoded = false;
    try {
        decoded = library_decode(bytes, image);
    } catch (const std::runtime_error& e) {
        // A decoder that throws may have filled part of the image; the caller must not find those
        // pixels.
        image.release();
        throw std::runtime_error(what + " cannot be decoded: " + e.what());
    }
    if (!decoded) {
        image.release();
        throw std::runtime_error(what + " holds no image that can be decoded");
    }
}

// The image with 8-bit samples: itself, or its 16-bit samples scaled into `spare`.
const cv::Mat& as_8bit(const cv::Mat& image, cv::Mat& spare, const std::string& what) {
    // The result refers to `image` or to `spare`, so both must outlive its use.
    if (image.depth() == CV_8U) return image;
    if (image.depth() == CV_16U) {
        // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit one: 257
        // becomes 1 and 65535 becomes 255.
        image.convertTo(spare, CV_8U, 1.0 / 257.0);
        return spare;
    }
    throw std::runtime_error(what + " has samples of a kind other than 8 or 16 bits, which cannot be converted");
}

std::string quoted(const fs::path& path) { return "'" + display(path) + "'"; }

}  // namespace

cv::Mat decode_template(const std::vector<unsigned char>& bytes, const fs::path& path) {
    const std::string what = "the template " + quoted(path);
    cv::Mat decoded, spare;
    if (!PngReader().decode(bytes.data(), bytes.size(), decoded)) decode_into(bytes, decoded, what);
    // Copying a cv::Mat shares its counted pixels, so the sheet outlives the local images it came
    // from.
    cv::Mat sheet = as_8bit(decoded, spare, what);
    // A larger template is accepted; only a smaller one or another number of channels is refused.
    // The message gives width before height.
    if (sheet.channels() != kKitChannels || sheet.rows < kSheetRows || sheet.cols < kSheetCols) {
        throw std::runtime_error(what + " is " + std::to_string(sheet.cols) + "x" + std::to_string(sheet.rows) +
                                 " with " + std::to_string(sheet.channels()) +
                                 " channels; it must have 4 channels and at least 1024x512");
    }
    return sheet;
}

bool is_kit_text(const fs::path& kit) { return kit_file_kind(kit.filename().native(), true) == KitFileKind::text; }

std::string size_rejection_line(const std::string& timestamp, const std::string& kit, int cols, int rows,
                                int channels) {
    return kLogLineStart + timestamp + "] the size of '" + kit + "' " + std::to_string(cols) + "x" +
           std::to_string(rows) +
           " is not supported or your image is not indexed, if the next value is 4 then your image is indexed "
           "VALUE=" +
           std::to_string(channels) + "\n";
}

std::string encode_failure_line(const std::string& timestamp, const std::string& kit) {
    return kLogLineStart + timestamp + "] the file '" + kit + "' returned error False\n";
}

TemplateSheet::TemplateSheet(fs::path path, bool decode_once) : path_(std::move(path)), decode_once_(decode_once) {}

void TemplateSheet::copy_to(cv::Mat& target) {
    if (!decode_once_) {
        // Reads and decodes the file on every call, so a template changed during a run shows in
        // the next sheet.
        decode_template(platform::read_file(path_), path_).copyTo(target);
        return;
    }
    {
        // Held during the decoding, so threads arriving together wait for the one result instead
        // of each decoding the file.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!decoded_) {
            try {
                sheet_ = decode_template(platform::read_file(path_), path_);
            } catch (...) {
                error_ = std::current_exception();
            }
            // Set after a failure too: the file is not tried again, and each later call throws the
            // stored error.
            decoded_ = true;
        }
    }
    if (error_) std::rethrow_exception(error_);
    sheet_.copyTo(target);  // the sheet is never written after it is decoded
}

void TemplateSheet::prepare_target(KitBuffers& buffers) {
    // Skipping the copy leaves the last kit's pieces in img1. This relies on paste_pieces covering
    // the same areas for every kit; a piece pasted only sometimes would show through on later
    // sheets.
    if (buffers.img1_holds_template && decode_once_) return;
    // Cleared first, so that a copy that throws does not leave a damaged buffer marked as holding
    // the template.
    buffers.img1_holds_template = false;
    copy_to(buffers.img1);
    buffers.img1_holds_template = true;
}

PreparedKit convertir_kit_pes5(const fs::path& kit, TemplateSheet& sheet, KitBuffers& buffers) {
    // Returns before any buffer is touched, so `png` may still hold an earlier kit's bytes:
    // callers must go by the outcome.
    if (is_kit_text(kit)) return PreparedKit{KitOutcome::text_rewritten};
    platform::FileStamp read;
    platform::read_file_into(kit, buffers.file, &read);
    PreparedKit prepared = prepare_kit_bytes(quoted(kit), sheet, buffers);
    // Set last because prepare_kit_bytes returns a fresh PreparedKit that knows nothing of the
    // file on disk.
    prepared.read = read;
    return prepared;
}

namespace {

// Kits are nearly always ordinary 8-bit colour-with-alpha PNGs, which our reader decodes
// fastest; it leaves every other file to the image library.
void decode_opened(const std::string& what, const png_bytes::Opening& opening, KitBuffers& buffers) {
    // `opening` must come from the bytes now in buffers.file, since the fallback decodes those.
    if (buffers.codecs.our_reader && buffers.reader.decode(opening, buffers.decoded)) return;
    decode_into(buffers.file, buffers.decoded, what);
}

}  // namespace

void decode_kit(const std::string& what, KitBuffers& buffers) {
    decode_opened(what, png_bytes::read_opening(buffers.file.data(), buffers.file.size()), buffers);
}

bool encode_sheet(const std::string& what, KitBuffers& buffers) {
    try {
        return buffers.codecs.our_writer ? buffers.writer.encode(buffers.img1, buffers.png)
                                         : library_encode_png(buffers.img1, buffers.png);
    } catch (const cv::Exception& e) {
        throw std::runtime_error("cannot encode " + what + " as PNG: " + e.err);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot encode " + what + " as PNG: " + e.what());
    }
}

PreparedKit prepare_kit_bytes(const std::string& what, TemplateSheet& sheet, KitBuffers& buffers) {
    buffers.png.clear();  // only a kit converted now has PNG bytes
    const png_bytes::Opening opening = png_bytes::read_opening(buffers.file.data(), buffers.file.size());
    if (const auto header = decoded_shape(opening)) {
        // Turns away a wrong size from the header alone, sparing the decoding. A right size with
        // the wrong channels goes on to the check after it.
        if (header->rows != kKitRows || header->cols != kKitCols) return PreparedKit{KitOutcome::rejected, *header};
    }
    decode_opened(what, opening, buffers);
    const cv::Mat& source = buffers.decoded;
    const DecodedShape tamanio{source.cols, source.rows, source.channels()};
    // Checks the decoded image itself, which also covers files whose header gave no shape. Both
    // rejections come before img1 is touched.
    if (!is_pes6_shape(source)) return PreparedKit{KitOutcome::rejected, tamanio};
    const cv::Mat& eight_bit = as_8bit(source, buffers.eight_bit, what);

    // The template goes down first; copied after the pieces, it would wipe them out.
    sheet.prepare_target(buffers);
    paste_pieces(eight_bit, buffers.img1);

    const bool is_success = encode_sheet(what, buffers);
    return PreparedKit{is_success ? KitOutcome::converted : KitOutcome::encode_failed};
}

}  // namespace varnick
