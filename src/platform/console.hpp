#pragma once

#include <ostream>

namespace varnick::platform {

/// Standard error as the program's own reports see it; it keeps working after
/// mute_library_output().
std::ostream& console_error();

/// Sends what libraries print on standard error (the image library and the PNG library
/// write several lines of their own for a damaged file, whatever their log level) to the
/// null device, so the console shows the program's own one-line reports only. The
/// program's reports go through console_error(), which keeps the real standard error.
void mute_library_output();

}  // namespace varnick::platform
