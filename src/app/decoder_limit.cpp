#include "decoder_limit.hpp"

#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace varnick {

namespace {
#ifdef _WIN32
// While the second start runs, this first one only waits for it: Ctrl-C and the other
// console events go to both, and the second start decides. After a closed console the
// system ends this process when the handler returns, so it holds until the main thread,
// woken by the second start's end, exits with its code.
BOOL WINAPI leave_console_events_to_the_second_start(DWORD event) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}
#endif
constexpr char kVariable[] = "OPENCV_IO_MAX_IMAGE_PIXELS";
constexpr char kMaxPixels[] = "16777216";  // 4096 x 4096, far beyond any kit
}  // namespace

void cap_decoder_pixels(char** argv) {
#ifdef _WIN32
    (void)argv;
    const std::wstring variable(kVariable, kVariable + sizeof kVariable - 1);
    if (GetEnvironmentVariableW(variable.c_str(), nullptr, 0) != 0) return;
    if (!SetEnvironmentVariableW(variable.c_str(),
                                 std::wstring(kMaxPixels, kMaxPixels + sizeof kMaxPixels - 1).c_str())) {
        return;
    }
    std::wstring exe(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0 || length >= exe.size()) return;
    exe.resize(length);
    std::wstring command_line = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The same standard handles, also where they are redirected to files or pipes.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    SetConsoleCtrlHandler(leave_console_events_to_the_second_start, TRUE);
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        SetConsoleCtrlHandler(leave_console_events_to_the_second_start, FALSE);
        return;  // go on without the cap rather than not at all
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    ExitProcess(code);
#else
    if (std::getenv(kVariable) != nullptr) return;
    if (setenv(kVariable, kMaxPixels, 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Could not start again (no /proc): go on without the cap rather than not at all.
#endif
}

}  // namespace varnick
