#pragma once

namespace varnick {

/// Caps the pixels the image library may allocate for one decoded image, so that a file
/// that claims a huge size ends as a clear error instead of taking gigabytes. The library
/// reads its cap from the environment once, while it is loaded, before main() runs, so
/// the program starts itself again with the cap set (once; a cap the user has set is
/// kept): on Windows as a child process whose exit code it passes on. Call first thing
/// in main(); `argv` is main's (unused on Windows).
void cap_decoder_pixels(char** argv);

}  // namespace varnick
