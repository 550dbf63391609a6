#include <string>
#include <vector>

#include "cli/batch_cli.hpp"
#include "codecs/image_library.hpp"
#include "platform/console.hpp"

namespace {

// Started from Explorer, the console closes with the program: the text stays until Enter.
int ending(int code, bool own_console) {
    if (own_console) varnick::platform::wait_for_enter();
    return code;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    const bool own_console = varnick::platform::started_with_own_console();
    varnick::start_program("varnick-batch");
    varnick::quiet_image_library();
#else
int main(int argc, char** argv) {
    const bool own_console = varnick::platform::started_with_own_console();
    varnick::start_program("varnick-batch");
    varnick::quiet_image_library();
#endif
    // Asked of the standard error the program's reports go to, which the libraries'
    // quiet mode keeps apart from their own.
    const bool err_is_terminal = varnick::platform::error_is_terminal();
    std::vector<varnick::platform::NativeString> args(argv + 1, argv + argc);
    return ending(varnick::cli::run(args, varnick::platform::console_output(), varnick::platform::console_error(),
                                    err_is_terminal),
                  own_console);
}
