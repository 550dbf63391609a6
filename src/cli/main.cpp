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
#include "platform/windows.hpp"

int wmain(int argc, wchar_t** argv) {
    const bool own_console = varnick::platform::started_with_own_console();
    varnick::start_program("varnick-batch");
    varnick::quiet_image_library();
    DWORD mode = 0;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool err_is_terminal = GetConsoleMode(err, &mode) != 0;
    // The progress line redraws itself with terminal escape sequences.
    if (err_is_terminal) SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
#include <unistd.h>

int main(int argc, char** argv) {
    const bool own_console = varnick::platform::started_with_own_console();
    varnick::start_program("varnick-batch");
    varnick::quiet_image_library();
    const bool err_is_terminal = isatty(STDERR_FILENO) != 0;
#endif
    std::vector<varnick::platform::NativeString> args(argv + 1, argv + argc);
    return ending(varnick::cli::run(args, varnick::platform::console_output(), varnick::platform::console_error(),
                                    err_is_terminal),
                  own_console);
}
