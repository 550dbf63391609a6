#include "decoder_limit.hpp"

#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace varnick {

namespace {
constexpr char kVariable[] = "OPENCV_IO_MAX_IMAGE_PIXELS";
constexpr char kMaxPixels[] = "16777216";  // 4096 x 4096, far beyond any kit
}  // namespace

void cap_decoder_pixels(char** argv) {
#ifdef _WIN32
    (void)argv;  // the libraries are loaded before main() here too; see the README
#else
    if (std::getenv(kVariable) != nullptr) return;
    if (setenv(kVariable, kMaxPixels, 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Could not start again (no /proc): go on without the cap rather than not at all.
#endif
    (void)kVariable;
    (void)kMaxPixels;
}

}  // namespace varnick
