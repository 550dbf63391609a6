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

}  // namespace varnick::platform
