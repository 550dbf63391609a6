#pragma once
// Loading a shared library of our own at run time (dlopen, LoadLibrary).

#include <filesystem>
#include <string>

namespace varnick::platform {

namespace fs = std::filesystem;

/// Loads the shared library at `path`, which stays loaded until the process ends, and
/// returns the address of its exported function `name`; nullptr, with `error` saying why,
/// when either cannot be had.
void* load_library_function(const fs::path& path, const char* name, std::string& error);

/// On Windows, keeps every later library load of the process (ours, the toolkit's, the
/// image library's) to the program's own folder and the system's: never the working
/// folder or PATH, where a downloaded kit pack could have put a DLL of the same name. Call
/// first thing in main(). Does nothing elsewhere: there, libraries are looked for only
/// where the system and the program say.
void restrict_library_search();

}  // namespace varnick::platform
