#pragma once
// Where a run looks for the template when none is given.

#include <filesystem>
#include <vector>

namespace varnick {

namespace fs = std::filesystem;

inline constexpr char kTemplateName[] = "template_pes5_1024x512.png";

/// Where the template is looked for, in this order: the working folder (a template there
/// always wins), then where it was installed with the program (`<prefix>/share/varnick/`
/// beside `<prefix>/bin/` on Linux), then beside the program (the Windows zip, a build
/// tree).
std::vector<fs::path> template_places();

/// The first of template_places() that is a file, or the first place when none is.
fs::path find_template();

}  // namespace varnick
