/*
 * Decodes images and encodes PNGs through a table of C functions taken from a separately loaded
 * module. The first call searches the candidate places and keeps the outcome, table or error, for
 * the whole process; later calls on any thread share it. Each call then turns the module's status
 * into true, false or an exception, and copies the result into the caller's own memory before the
 * module's is released.
 */
#include "codecs/library_codecs.hpp"

#include <mutex>
#include <string>

#include "codecs/codec_module_abi.h"
#include "platform/dynamic_library.hpp"
#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {
namespace {

struct Module {
    const VarnickCodecs* codecs = nullptr;
    std::string error;  ///< why it could not be loaded
};

std::once_flag loading;
Module module;

Module load() {
    Module result;
    std::string why;
    for (const fs::path& place : library_codecs_places()) {
        if (!platform::is_regular_file(place)) {
            // The quote stays open so that the next place or the end of the search can close it:
            // "not found at 'A', nor at 'B'".
            why += (why.empty() ? "not found at '" : "', nor at '") + platform::display(place);
            continue;
        }
        std::string error;
        auto entry =
            reinterpret_cast<VarnickCodecsEntry>(platform::load_library_function(place, VARNICK_CODECS_ENTRY, error));
        // A file that exists but does not load ends the search, so its own error is reported and
        // the next place is not tried.
        if (!entry) {
            result.error = error;
            return result;
        }
        result.codecs = entry();
        if (!result.codecs) {
            result.error = "'" + platform::display(place) + "' could not start";
        } else if (result.codecs->version != VARNICK_CODECS_VERSION) {
            result.codecs = nullptr;
            result.error = "'" + platform::display(place) + "' is of another version of Varnick";
        }
        return result;
    }
    result.error = why.empty() ? "the program's own folder cannot be found" : why + "'";
    return result;
}

const VarnickCodecs& codecs() {
    // A load that returns an error counts as done: later calls throw the same message without
    // searching again.
    std::call_once(loading, [] { module = load(); });
    if (!module.codecs) {
        throw std::runtime_error("the image library's codec module " VARNICK_CODECS_FILE " cannot be loaded: " +
                                 module.error);
    }
    return *module.codecs;
}

// Gives a result back to the module when it goes out of scope.
struct Held {
    const VarnickCodecs& codecs;
    VarnickCodecsResult result{};
    // The owner stays null unless the call was done, so a false return or a throw releases
    // nothing.
    ~Held() {
        if (result.owner) codecs.release(result.owner);
    }
};

// The outcome of a call: true when done, false when it found nothing to do it with.
bool finished(int status, const char* message) {
    if (status == varnick_codecs_too_large) throw LibraryImageTooLarge();
    if (status == varnick_codecs_failed) throw LibraryCodecError(message);
    return status == varnick_codecs_done;
}

}  // namespace

std::vector<fs::path> library_codecs_places() {
    std::vector<fs::path> places;
    const fs::path program = platform::program_folder();
    if (!program.empty()) {
        places.push_back(program / VARNICK_CODECS_FILE);
#ifndef _WIN32
        // Resolved as text alone: from /opt/v/bin, ../lib/varnick gives /opt/v/lib/varnick.
        places.push_back((program / VARNICK_CODECS_FROM_BIN / VARNICK_CODECS_FILE).lexically_normal());
#endif
    }
    return places;
}

bool library_decode(const std::vector<unsigned char>& bytes, cv::Mat& image) {
    image.release();
    Held held{codecs()};
    char message[512] = "";
    if (!finished(held.codecs.decode(bytes.data(), bytes.size(), &held.result, message, sizeof message), message)) {
        return false;
    }
    const VarnickCodecsResult& r = held.result;
    // This header only borrows the module's pixels, which `held` frees on return, hence the deep
    // copy.
    cv::Mat(r.rows, r.cols, r.type, const_cast<unsigned char*>(r.data), r.step).copyTo(image);
    return true;
}

bool library_encode_png(const cv::Mat& bgra, std::vector<unsigned char>& png) {
    png.clear();
    CV_Assert(bgra.type() == CV_8UC4 && bgra.dims == 2);
    Held held{codecs()};
    char message[512] = "";
    if (!finished(
            held.codecs.encode_png(bgra.data, bgra.rows, bgra.cols, bgra.step, &held.result, message, sizeof message),
            message)) {
        return false;
    }
    // For bytes, `step` is their total number, not a row length.
    png.assign(held.result.data, held.result.data + held.result.step);
    return true;
}

}  // namespace varnick
