#pragma once
// Whether there is a desktop session to show the window in, asked before the toolkit
// starts: without one it would print its own lines and abort.

#include <string>

namespace varnick::gui {

/// The one line that says the window needs a desktop session and what converts from a
/// terminal instead.
std::string no_desktop_line();

/// True when the window has nowhere to go: on systems with X11 or Wayland, none of
/// DISPLAY, WAYLAND_DISPLAY and WAYLAND_SOCKET is set and neither a toolkit platform
/// (QT_QPA_PLATFORM, a -platform argument) nor a display (-display) was chosen. Always
/// false on Windows and macOS.
bool lacks_desktop_session(int argc, char** argv);

/// Makes the toolkit's fatal failure to start its platform plugin end the program with
/// no_desktop_line() and exit code 2 instead of an abort when it came for want of a
/// desktop session: it was to use X11 or Wayland, and none of the displays the arguments
/// and environment name answers (not on Windows and macOS). Any other failure keeps the
/// toolkit's own message. For the toolkit's start only: `off()` puts the previous handling
/// back. `argc` and `argv` are main()'s.
void report_unreachable_desktop(int argc, char** argv);
void report_unreachable_desktop_off();

}  // namespace varnick::gui
