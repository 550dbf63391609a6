#include "codecs/image_library.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <string>

#include "platform/console.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/stop_request.hpp"

#ifndef _WIN32
extern char** environ;  // the C library's environment (POSIX)
#endif

namespace varnick {

namespace {

struct Setting {
    const char* name;
    LibrarySetting kind;
};

// The settings the image library (core, imgproc, imgcodecs) reads as flags or sizes; the
// others it reads are texts and paths, which it takes as they are.
constexpr Setting kSettings[] = {
    {"OPENCV_BUFFER_AREA_ALWAYS_SAFE", LibrarySetting::flag},
    {"OPENCV_CACHE_SHOW_CLEANUP_MESSAGE", LibrarySetting::flag},
    {"OPENCV_DUMP_ERRORS", LibrarySetting::flag},
    {"OPENCV_ENABLE_MEMALIGN", LibrarySetting::flag},
    {"OPENCV_FOR_OPENMP_DYNAMIC_DISABLE", LibrarySetting::flag},
    {"OPENCV_GAUSSIANBLUR_CHECK_BITEXACT_KERNELS", LibrarySetting::flag},
    {"OPENCV_IO_ENABLE_JASPER", LibrarySetting::flag},
    {"OPENCV_IO_ENABLE_OPENEXR", LibrarySetting::flag},
    {"OPENCV_LOG_TIMESTAMP", LibrarySetting::flag},
    {"OPENCV_LOG_TIMESTAMP_NS", LibrarySetting::flag},
    {"OPENCV_SETUP_TERMINATE_HANDLER", LibrarySetting::flag},
    {"OPENCV_TRACE", LibrarySetting::flag},
    {"OPENCV_TRACE_ITT_ENABLE", LibrarySetting::flag},
    {"OPENCV_TRACE_ITT_PARENT", LibrarySetting::flag},
    {"OPENCV_TRACE_ITT_SET_THREAD_NAME", LibrarySetting::flag},
    {"OPENCV_TRACE_SYNC_OPENCL", LibrarySetting::flag},
    {"OPENCV_FOR_THREADS_NUM", LibrarySetting::size},
    {"OPENCV_IMGCODECS_WEBP_MAX_FILE_SIZE", LibrarySetting::size},
    {"OPENCV_IO_MAX_IMAGE_WIDTH", LibrarySetting::size},
    {"OPENCV_IO_MAX_IMAGE_HEIGHT", LibrarySetting::size},
    {"OPENCV_IO_MAX_IMAGE_PARAMS", LibrarySetting::size},
    {kPixelCapVariable, LibrarySetting::size},
    {"OPENCV_KMEANS_PARALLEL_GRANULARITY", LibrarySetting::size},
    {"OPENCV_THREAD_POOL_ACTIVE_WAIT_MAIN", LibrarySetting::size},
    {"OPENCV_THREAD_POOL_ACTIVE_WAIT_PAUSE_LIMIT", LibrarySetting::size},
    {"OPENCV_THREAD_POOL_ACTIVE_WAIT_THREADS_LIMIT", LibrarySetting::size},
    {"OPENCV_THREAD_POOL_ACTIVE_WAIT_WORKER", LibrarySetting::size},
    {"OPENCV_TRACE_DEPTH_OPENCV", LibrarySetting::size},
    {"OPENCV_TRACE_MAX_CHILDREN", LibrarySetting::size},
    {"OPENCV_TRACE_MAX_CHILDREN_OPENCV", LibrarySetting::size},
};

// The pixel cap as text, written where the environment keeps it.
constexpr char kOurCap[] = "16777216";
static_assert(sizeof kOurCap == 9 && kDecoderPixelCap == 16777216, "kOurCap is kDecoderPixelCap");

// What was replaced or removed, one line each. Written before the program's libraries
// start, when only C may be used: fixed memory, filled once.
char notes[2048];
std::size_t notes_used = 0;
bool tidied = false;

// Notes `name`'s unreadable `value`, replaced by `replacement` or, without one, removed.
void note(const char* name, const char* value, const char* replacement) {
    if (notes_used >= sizeof notes) return;
    char* at = notes + notes_used;
    const std::size_t room = sizeof notes - notes_used;
    const int n =
        replacement
            ? std::snprintf(at, room, "%s='%s' is not a value the image library can read; using %s instead\n", name,
                            value, replacement)
            : std::snprintf(at, room, "%s='%s' is not a value the image library can read; left out\n", name, value);
    if (n > 0) notes_used = std::min(sizeof notes, notes_used + std::size_t(n));
}

bool equals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool reads_size(const char* value) {
    std::size_t digits = 0;
    while (value[digits] >= '0' && value[digits] <= '9') ++digits;
    if (digits == 0) return false;
    // The number must fit in 64 bits: at most 18446744073709551615.
    constexpr char kLargest[] = "18446744073709551615";
    std::size_t first = 0;
    while (first + 1 < digits && value[first] == '0') ++first;
    const std::size_t significant = digits - first;
    if (significant > sizeof kLargest - 1) return false;
    if (significant == sizeof kLargest - 1 && std::strncmp(value + first, kLargest, significant) > 0) return false;
    const char* suffix = value + digits;
    for (const char* allowed : {"", "KB", "Kb", "kb", "MB", "Mb", "mb"}) {
        if (equals(suffix, allowed)) return true;
    }
    return false;
}

bool reads_flag(const char* value) {
    for (const char* allowed : {"1", "True", "true", "TRUE", "0", "False", "false", "FALSE"}) {
        if (equals(value, allowed)) return true;
    }
    return false;
}

#ifdef _WIN32
// The C runtime's environment, which the library reads (and the system's with it).
struct Environment {
    const char* find(const char* name) const { return std::getenv(name); }
    void remove(const char* name) { _putenv_s(name, ""); }  // an empty value removes it
    void use_our_cap() { _putenv_s(kPixelCapVariable, kOurCap); }
};
#else
// The pixel cap's entry in the environment, where the cap the library cannot read was.
char our_cap_entry[] = "OPENCV_IO_MAX_IMAGE_PIXELS=16777216";
static_assert(sizeof our_cap_entry == sizeof kPixelCapVariable + sizeof kOurCap, "kPixelCapVariable=kOurCap");

// The environment as the process was given it: an array of "NAME=value" texts that ends
// in a null, changed in place. Before the C library has started, this array is all there
// is: getenv() and setenv() do not see it yet, and the C library takes it as its
// environment when it starts.
class Environment {
public:
    explicit Environment(char** entries) : entries_(entries) {}

    /// The value of the first entry named `name`, as getenv() gives it.
    const char* find(const char* name) const {
        char** entry = place(name);
        return entry ? *entry + std::strlen(name) + 1 : nullptr;
    }
    void remove(const char* name) {
        for (char** entry = place(name); *entry != nullptr; ++entry) entry[0] = entry[1];
    }
    void use_our_cap() { *place(kPixelCapVariable) = our_cap_entry; }

private:
    char** place(const char* name) const {
        const std::size_t length = std::strlen(name);
        for (char** entry = entries_; entry && *entry; ++entry) {
            if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return entry;
        }
        return nullptr;
    }
    char** entries_;
};
#endif

// Replaces or removes every value the library could not read, noting each; once. In C
// alone: it runs before the program's libraries have started.
void tidy(Environment environment) {
    if (tidied) return;
    tidied = true;
    for (const Setting& setting : kSettings) {
        const char* value = environment.find(setting.name);
        if (value == nullptr || library_reads(setting.kind, value)) continue;
        const bool is_cap = equals(setting.name, kPixelCapVariable);
        note(setting.name, value, is_cap ? kOurCap : nullptr);
        if (is_cap) {
            environment.use_our_cap();
            continue;
        }
        // A name given twice comes back after the first goes.
        do {
            environment.remove(setting.name);
        } while ((value = environment.find(setting.name)) != nullptr && !library_reads(setting.kind, value));
    }
}

}  // namespace

// Before the libraries start: they read their settings as they start, the image library
// (a shared library on Linux, linked into the program on Windows) among them.
#if defined(_WIN32) && defined(__GNUC__)
__attribute__((constructor(101))) static void tidy_first() { tidy(Environment{}); }
#elif defined(__ELF__)
namespace {
void tidy_first(int, char**, char** environment) { tidy(Environment(environment)); }
}  // namespace
__attribute__((section(".preinit_array"), used)) static void (*const run_first)(int, char**, char**) = tidy_first;
#endif

bool library_reads(LibrarySetting kind, const char* value) {
    return kind == LibrarySetting::flag ? reads_flag(value) : reads_size(value);
}

std::vector<std::string> prepare_library_environment() {
#ifdef _WIN32
    tidy(Environment{});
    if (std::getenv(kPixelCapVariable) == nullptr) _putenv_s(kPixelCapVariable, kOurCap);
#else
    tidy(Environment(environ));
    setenv(kPixelCapVariable, kOurCap, 0);  // unless the user's is there
#endif
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < notes_used;) {
        const char* end = static_cast<const char*>(std::memchr(notes + at, '\n', notes_used - at));
        const std::size_t stop = end ? std::size_t(end - notes) : notes_used;
        lines.emplace_back(notes + at, stop - at);
        at = stop + 1;
    }
    return lines;
}

void quiet_image_library() {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    platform::mute_library_output();  // some decoder failures are printed regardless
}

void start_program(const char* program) {
    platform::restrict_library_search();
    for (const std::string& note : prepare_library_environment())
        platform::console_error() << program << ": " << note << "\n";
    platform::install_stop_handlers();
}

ImageLibraryThreads::ImageLibraryThreads(bool ours) : saved_(cv::getNumThreads()), changed_(ours) {
    if (changed_) cv::setNumThreads(0);
}

ImageLibraryThreads::~ImageLibraryThreads() {
    if (changed_) cv::setNumThreads(saved_);
}

}  // namespace varnick
