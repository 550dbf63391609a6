// The codec module: the image library's decoders and PNG encoder behind a table of C
// functions. The programs load it the first time a file needs it, so that a run of ordinary
// kits never loads the library's codecs and the many libraries they bring.
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "codecs/codec_module_abi.h"

namespace {

// What a result's `owner` points to: the image or the bytes it holds.
struct Owner {
    virtual ~Owner() = default;
};
struct ImageOwner : Owner {
    cv::Mat image;
};
struct BytesOwner : Owner {
    std::vector<unsigned char> bytes;
};

void put_message(const char* text, char* message, size_t message_size) {
    if (message_size == 0) return;
    std::strncpy(message, text, message_size - 1);
    message[message_size - 1] = '\0';
}

// Whether the library refused an image for its claimed size: its check of the decoder
// limits (OPENCV_IO_MAX_IMAGE_*) raises an assertion from this one function.
bool is_size_limit(const cv::Exception& e) {
    return e.code == cv::Error::StsAssert && e.func == "validateInputImageSize";
}

// Runs `body` (which returns a status), turning every exception into a failure with its
// message: nothing may be thrown across the table's C functions.
template <typename Body>
int guarded(Body body, char* message, size_t message_size) {
    try {
        return body();
    } catch (const cv::Exception& e) {
        if (is_size_limit(e)) return varnick_codecs_too_large;
        put_message(e.err.c_str(), message, message_size);
    } catch (const std::bad_alloc&) {
        put_message("out of memory", message, message_size);
    } catch (const std::exception& e) {
        put_message(e.what(), message, message_size);
    } catch (...) {
        put_message("unknown failure", message, message_size);
    }
    return varnick_codecs_failed;
}

// Hands `owner` and the data it holds over to the caller as `out`.
template <typename Held>
int hand_over(std::unique_ptr<Held> owner, VarnickCodecsResult result, VarnickCodecsResult* out) {
    result.owner = static_cast<Owner*>(owner.release());
    *out = result;
    return varnick_codecs_done;
}

int decode(const unsigned char* bytes, size_t size, VarnickCodecsResult* out, char* message, size_t message_size) {
    *out = VarnickCodecsResult{};
    return guarded(
        [&] {
            if (size > size_t(std::numeric_limits<int>::max())) throw std::length_error("the file is too large");
            auto owner = std::make_unique<ImageOwner>();
            const cv::Mat input(1, static_cast<int>(size), CV_8U, const_cast<unsigned char*>(bytes));
            // Judged by what it returns: on a failure some versions of the library leave
            // the image they were given allocated, its pixels unwritten.
            if (cv::imdecode(input, cv::IMREAD_UNCHANGED, &owner->image).empty()) return int(varnick_codecs_none);
            const cv::Mat& image = owner->image;
            const VarnickCodecsResult result{image.rows, image.cols, image.type(), image.step, image.data, nullptr};
            return hand_over(std::move(owner), result, out);
        },
        message, message_size);
}

int encode_png(const unsigned char* pixels, int rows, int cols, size_t step, VarnickCodecsResult* out, char* message,
               size_t message_size) {
    *out = VarnickCodecsResult{};
    return guarded(
        [&] {
            const cv::Mat image(rows, cols, CV_8UC4, const_cast<unsigned char*>(pixels), step);
            auto owner = std::make_unique<BytesOwner>();
            if (!cv::imencode(".png", image, owner->bytes)) return int(varnick_codecs_none);
            const VarnickCodecsResult result{0, 0, 0, owner->bytes.size(), owner->bytes.data(), nullptr};
            return hand_over(std::move(owner), result, out);
        },
        message, message_size);
}

void release(void* owner) { delete static_cast<Owner*>(owner); }

const VarnickCodecs table = {VARNICK_CODECS_VERSION, decode, encode_png, release};

}  // namespace

extern "C" VARNICK_CODECS_EXPORT const VarnickCodecs* varnick_codecs() {
    // Nothing may be thrown across this C function (on Windows each side has a C++
    // runtime of its own): a module that cannot start hands out no table.
    try {
        // The library's own console output stays off, as in the programs (on Windows this
        // module has a copy of the library's core of its own). Its list of codecs is built
        // here, while the loading thread holds everyone else back, so that worker threads
        // only ever read it.
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        (void)cv::haveImageWriter(".png");
        return &table;
    } catch (...) {
        return nullptr;
    }
}
