#pragma once

#include <ostream>
#include <string_view>

namespace varnick::platform {

/// Standard error as the program's own reports see it; it keeps working after
/// mute_library_output(). The text is UTF-8. On Windows, where standard error is a
/// console, it is written through the console's wide-character call, so that every name
/// shows as it is whatever the console's code page; redirected to a file or a pipe it is
/// written as UTF-8 bytes.
std::ostream& console_error();

/// True when the program's own standard error (the one console_error() writes to, also
/// after mute_library_output()) is a terminal; on Windows a console, which is then set to
/// take the escape sequences a progress line redraws itself with.
bool error_is_terminal();

/// Standard output in the same terms as console_error().
std::ostream& console_output();

/// Whether a console program was started from Explorer (a double-click, a folder dropped
/// on its icon, a shortcut), whose console Windows made for it alone and closes the moment
/// it ends: `attached` is the number of programs attached to the console, `parent` the
/// file name of the program that started it. From cmd, PowerShell or a script the shell is
/// attached too; a console that no Explorer started (a terminal under Wine) is not one.
bool is_explorers_console(unsigned long attached, std::wstring_view parent);

/// True on Windows when standard input is such a console (see is_explorers_console);
/// always false elsewhere. Ask before starting any other program.
bool started_with_own_console();

/// Asks for Enter and waits for it on the console, so that the text before stays readable.
void wait_for_enter();

/// Sends what libraries print on standard error (the image library and the PNG library
/// write several lines of their own for a damaged file, whatever their log level) to the
/// null device, so the console shows the program's own one-line reports only. The
/// program's reports go through console_error(), which keeps the real standard error.
void mute_library_output();

}  // namespace varnick::platform
