#include "platform/console.hpp"

#include <fcntl.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fdopen _fdopen
#define open _open
#define close _close
constexpr char kNullDevice[] = "nul";
#else
#include <unistd.h>
constexpr char kNullDevice[] = "/dev/null";
#endif

namespace varnick::platform {
namespace {

FILE* real_stderr = stderr;

class StderrBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, real_stderr) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), real_stderr));
    }
    int sync() override { return std::fflush(real_stderr) == 0 ? 0 : -1; }
};

}  // namespace

std::ostream& console_error() {
    static StderrBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

void mute_library_output() {
    if (real_stderr != stderr) return;  // already muted
    std::fflush(stderr);
    const int saved = dup(2);
    const int null_device = open(kNullDevice, O_WRONLY);
    if (saved < 0 || null_device < 0) return;
    FILE* kept = fdopen(saved, "w");
    if (!kept || dup2(null_device, 2) < 0) return;
    close(null_device);
    std::setvbuf(kept, nullptr, _IONBF, 0);
    real_stderr = kept;
    std::cerr.rdbuf(nullptr);
}

}  // namespace varnick::platform
