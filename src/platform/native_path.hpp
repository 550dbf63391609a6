#pragma once
// Paths as the user sees them: built by string joins so that a root folder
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

/// The path as UTF-8 for messages (the raw bytes on POSIX systems). Never fails: on
/// Windows a name that is not valid UTF-16 (a lone surrogate) shows U+FFFD in its place.
std::string display(const fs::path& path);

/// The one-line report of a failure at `file`: the cause with line breaks flattened,
/// naming the file once whatever the cause's wording.
std::string failure_line(const fs::path& file, const std::string& cause);

/// A name as bytes that come back whole: itself on POSIX systems; on Windows UTF-8, with a
/// lone surrogate written as UTF-8 would write its number. native_of_utf8 turns them back
/// and throws on bytes that are not such text.
std::string utf8_of(const NativeString& native);
NativeString native_of_utf8(const std::string& bytes);

/// A user-given folder made absolute and lexically normal, in native separators, with no
/// trailing separator unless it is a root. Links are not resolved. On Windows the
/// system's own rules apply: UNC shares ("\\server\share\uni") and "\\?\" paths keep
/// their form, and a path of any length is taken. Throws, saying so, when a relative
/// folder cannot be made absolute (the working folder was removed).
fs::path normal_folder(const fs::path& folder);

/// The form of `path` to hand to the system's file calls. On Windows the extended form
/// ("\\?\C:\…", "\\?\UNC\server\share\…"), absolute, with single separators, so that
/// every call of ours works past 260 characters and on shares; elsewhere `path` itself.
/// Messages show the path as the user gave it, never this form.
NativeString os_path(const fs::path& path);

#ifdef _WIN32
/// The ordinary form of a path the system gives in its extended form (a final path):
/// "\\?\UNC\server\share\uni" is "\\server\share\uni", "\\?\C:\kits" is "C:\kits";
/// any other path as it is.
fs::path ordinary_form(const std::wstring& extended);
#endif

}  // namespace varnick::platform

/// A literal of the native path character type: PATH_LITERAL("log.txt").
#ifdef _WIN32
#define PATH_LITERAL(text) L##text
#else
#define PATH_LITERAL(text) text
#endif
