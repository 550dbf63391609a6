#pragma once
// Whether there is a desktop session to show the window in, asked before the toolkit
// starts: without one it would print its own lines and abort.

#include <string>

namespace varnick::gui {

/// The one line that says the window needs a desktop session and what converts from a
/// terminal instead.
std::string no_desktop_line();

/// True when the window has nowhere to go: on systems with X11 or Wayland, neither
/// DISPLAY nor WAYLAND_DISPLAY is set and no toolkit platform was chosen (QT_QPA_PLATFORM
/// or a -platform argument). Always false on Windows and macOS.
bool lacks_desktop_session(int argc, char** argv);

/// Makes the toolkit's fatal failure to reach a desktop session (a DISPLAY that names no
/// reachable display, say) end the program with no_desktop_line() and exit code 2 instead
/// of an abort (not on Windows and macOS). For the toolkit's start only: `off()` puts the
/// previous handling back.
void report_unreachable_desktop();
void report_unreachable_desktop_off();

}  // namespace varnick::gui
