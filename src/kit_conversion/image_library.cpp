#include "kit_conversion/image_library.hpp"

#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "platform/console.hpp"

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

// The second start: tied to this process by a job that ends it when this process ends,
// however that happens (Task Manager, a script's kill, a timeout), so that no conversion
// goes on behind a program that has ended.
struct SecondStart {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // held until this process ends; never inherited
};

SecondStart start_second(const std::wstring& exe) {
    SecondStart second;
    second.job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!second.job ||
        !SetInformationJobObject(second.job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        if (second.job) CloseHandle(second.job);
        return {};
    }
    STARTUPINFOW mine{};
    mine.cb = sizeof mine;
    GetStartupInfoW(&mine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The same standard handles, also where they are redirected to files or pipes, and
    // the window shown as this one was asked to be (minimised from a shortcut, say).
    startup.dwFlags = STARTF_USESTDHANDLES | (mine.dwFlags & STARTF_USESHOWWINDOW);
    startup.wShowWindow = mine.wShowWindow;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command_line = GetCommandLineW();
    PROCESS_INFORMATION process{};
    SetConsoleCtrlHandler(leave_console_events_to_the_second_start, TRUE);
    // Suspended until it is in the job: not one instruction runs untied.
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        SetConsoleCtrlHandler(leave_console_events_to_the_second_start, FALSE);
        CloseHandle(second.job);
        return {};
    }
    if (!AssignProcessToJobObject(second.job, process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        SetConsoleCtrlHandler(leave_console_events_to_the_second_start, FALSE);
        CloseHandle(second.job);
        return {};
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    second.process = process.hProcess;
    return second;
}
#endif
constexpr char kVariable[] = "OPENCV_IO_MAX_IMAGE_PIXELS";
const std::string kCapText = std::to_string(kDecoderPixelCap);
}  // namespace

std::optional<int> cap_decoder_pixels(char** argv) {
#ifdef _WIN32
    (void)argv;
    const std::wstring variable(kVariable, kVariable + sizeof kVariable - 1);
    if (GetEnvironmentVariableW(variable.c_str(), nullptr, 0) != 0) return std::nullopt;
    if (!SetEnvironmentVariableW(variable.c_str(), std::wstring(kCapText.begin(), kCapText.end()).c_str())) {
        return std::nullopt;
    }
    std::wstring exe(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0 || length >= exe.size()) return std::nullopt;
    exe.resize(length);
    SecondStart second = start_second(exe);
    if (!second.process) return std::nullopt;  // go on without the cap rather than not at all
    WaitForSingleObject(second.process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(second.process, &code);
    return static_cast<int>(code);
#else
    if (std::getenv(kVariable) != nullptr) return std::nullopt;
    if (setenv(kVariable, kCapText.c_str(), 1) != 0) return std::nullopt;
    execv("/proc/self/exe", argv);
    // Could not start again (no /proc): go on without the cap rather than not at all.
    return std::nullopt;
#endif
}

void quiet_image_library() {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    platform::mute_library_output();  // some decoder failures are printed regardless
}

ImageLibraryThreads::ImageLibraryThreads(bool ours) : saved_(cv::getNumThreads()), changed_(ours) {
    if (changed_) cv::setNumThreads(0);
    // The library builds its list of codecs at its first use; build it here, before our
    // workers start, so that they only ever read it.
    (void)cv::haveImageWriter(".png");
}

ImageLibraryThreads::~ImageLibraryThreads() {
    if (changed_) cv::setNumThreads(saved_);
}

}  // namespace varnick
