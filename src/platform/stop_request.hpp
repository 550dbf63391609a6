#pragma once
// Stops asked for from outside the program: Ctrl-C, a closed terminal or console, a kill,
// a logout. The first request only raises a flag that a run reads between files, so the
// run winds down as on Cancel; a second request ends the process at once.

namespace varnick::platform {

/// Why the program was asked to stop.
enum class StopReason {
    none,       ///< nobody asked
    interrupt,  ///< Ctrl-C (SIGINT)
    key_break,  ///< Ctrl-Break (Windows); ends like Ctrl-C
    terminate,  ///< a kill (SIGTERM); on Windows a logout or shutdown
    hangup,     ///< the terminal was closed (SIGHUP); on Windows the console window
};

/// Catches the stop requests above for the whole process. Call once, early in `main`.
void install_stop_handlers();

/// The first stop asked for since the start, or `none`. Safe from any thread.
StopReason stop_requested() noexcept;

/// Asks for a stop as a signal would (the signal handlers and the window's end-of-session
/// message do). True when this is the first request; async-signal-safe.
bool request_stop(StopReason reason) noexcept;

/// Forgets an earlier request; for tests that ask for stops one after the other.
void clear_stop_request() noexcept;

/// The exit status of a program that stopped for `reason`: 128 + the signal's number,
/// the shell's convention (130, 143, 129; Ctrl-Break as Ctrl-C), on every system; 0 for `none`.
int stop_exit_code(StopReason reason) noexcept;

/// The request in words for messages: "Ctrl-C", "a kill (SIGTERM)", "a closed terminal".
const char* stop_name(StopReason reason) noexcept;

}  // namespace varnick::platform
