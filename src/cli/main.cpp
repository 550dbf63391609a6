#include <iostream>
#include <vector>

#include "app/decoder_limit.hpp"
#include "cli/batch_cli.hpp"
#include "kit_conversion/kit_texture.hpp"
#include "platform/console.hpp"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
int wmain(int argc, wchar_t** argv) {
    varnick::cap_decoder_pixels(nullptr);
#else
#include <unistd.h>
int main(int argc, char** argv) {
    varnick::cap_decoder_pixels(argv);
#endif
    varnick::quiet_image_library();
    std::vector<varnick::platform::NativeString> args(argv + 1, argv + argc);
    return varnick::cli::run(args, std::cout, varnick::platform::console_error(), isatty(fileno(stderr)) != 0);
}
