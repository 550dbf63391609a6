/*
 * Holds the first stop reason in one process-wide atomic and turns a reason into an exit status or
 * a phrase. A recorded reason stays until clear_stop_request empties the slot; the two lookups
 * depend on their argument alone.
 */
#include "platform/stop_request.hpp"

#include <atomic>

namespace varnick::platform {
namespace {

std::atomic<StopReason> requested{StopReason::none};
// With a lock inside, a handler could wait forever for the very thread it interrupted.
static_assert(std::atomic<StopReason>::is_always_lock_free, "read and written from signal handlers");

}  // namespace

bool request_stop(StopReason reason) noexcept {
    // Test and write are one atomic step, so two simultaneous requests cannot both be first. After
    // interrupt, a terminate gets false and stop_requested still returns interrupt.
    StopReason none = StopReason::none;
    return requested.compare_exchange_strong(none, reason);
}

StopReason stop_requested() noexcept { return requested.load(); }

void clear_stop_request() noexcept { requested.store(StopReason::none); }

int stop_exit_code(StopReason reason) noexcept {
    switch (reason) {
        case StopReason::interrupt:
        case StopReason::key_break:
            return 128 + 2;  // SIGINT
        case StopReason::terminate:
            return 128 + 15;  // SIGTERM
        case StopReason::hangup:
            return 128 + 1;  // SIGHUP
        case StopReason::none:
            break;
    }
    return 0;
}

const char* stop_name(StopReason reason) noexcept {
    switch (reason) {
        case StopReason::interrupt:
            return "Ctrl-C";
        case StopReason::key_break:
            return "Ctrl-Break";
        case StopReason::terminate:
#ifdef _WIN32
            return "the end of the session";
#else
            return "a kill (SIGTERM)";
#endif
        case StopReason::hangup:
#ifdef _WIN32
            return "the console window being closed";
#else
            return "a closed terminal (SIGHUP)";
#endif
        case StopReason::none:
            break;
    }
    return "nothing";
}

}  // namespace varnick::platform
