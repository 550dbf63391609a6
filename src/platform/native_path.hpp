#pragma once
// Paths as the user sees them: built by plain string joins so that a root folder
// ("/" or "C:\") gives the doubled separator the user expects, never normalised.

#include <filesystem>
#include <string>

namespace varnick::platform {

namespace fs = std::filesystem;
using NativeString = fs::path::string_type;

#ifdef _WIN32
inline constexpr fs::path::value_type kSeparator = L'\\';
#else
inline constexpr fs::path::value_type kSeparator = '/';
#endif

/// `base` + separator + `name`, with nothing added or removed.
fs::path join(const fs::path& base, const NativeString& name);

/// The path as bytes for messages on the console (UTF-8 on Windows, the raw bytes elsewhere).
std::string display(const fs::path& path);

/// A user-given folder made absolute and lexically normal, in native separators, with no
/// trailing separator unless it is a root. Links are not resolved.
fs::path normal_folder(const fs::path& folder);

}  // namespace varnick::platform

/// A literal of the native path character type: PATH_LITERAL("log.txt").
#ifdef _WIN32
#define PATH_LITERAL(text) L##text
#else
#define PATH_LITERAL(text) text
#endif
