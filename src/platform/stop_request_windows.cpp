#include "platform/stop_request.hpp"
#include "platform/windows.hpp"

namespace varnick::platform {
namespace {

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
    const bool ends_session = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    const StopReason reason = event == CTRL_CLOSE_EVENT   ? StopReason::hangup
                              : event == CTRL_C_EVENT     ? StopReason::interrupt
                              : event == CTRL_BREAK_EVENT ? StopReason::key_break
                                                          : StopReason::terminate;
    if (!request_stop(reason)) {
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(stop_exit_code(reason)));
    }
    // After a closed console, a logout or a shutdown the system ends the process as soon
    // as this handler returns; holding it lets the main thread wind the run down and exit
    // (the system allows a few seconds).
    if (ends_session) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void install_stop_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

}  // namespace varnick::platform
