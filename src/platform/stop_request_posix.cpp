#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/stop_request.hpp"

namespace varnick::platform {
namespace {

StopReason reason_of(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return StopReason::interrupt;
        case SIGTERM:
            return StopReason::terminate;
        default:
            return StopReason::hangup;
    }
}

extern "C" void on_stop_signal(int signal_number) {
    // A second request while the run winds down ends the process now; the next run
    // removes what that leaves.
    if (!request_stop(reason_of(signal_number))) _exit(128 + signal_number);
}

}  // namespace

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // file calls go on; the run looks at the flag between files
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

}  // namespace varnick::platform
