#pragma once
// The files a run touches, by name: the one rule that the collection, the kit's dispatch
// and the run record all follow.
//
// - A kit texture ends in ".png" in any letter case; so does a file ending in ".txt" in
//   any other case than all lower ("AWAY.TXT", "kit.Txt"), which "Set model = 0" collects
//   but only a lower-case ".txt" sends to the model rewrite.
// - A kit text file ends in exactly ".txt".
// - The conversion log is "log.txt" directly in the uni folder, the one file a run makes.

#include <string>
#include <string_view>

#include "platform/native_path.hpp"

namespace varnick {

/// The suffixes a run collects, matched in any letter case.
inline constexpr std::string_view kTextureSuffix = ".png";
inline constexpr std::string_view kTextSuffix = ".txt";

/// The conversion log's name.
inline constexpr std::string_view kLogName = "log.txt";

/// What a run makes of a file it collects.
enum class KitFileKind {
    none,     ///< not collected
    texture,  ///< converted as a kit texture, or logged
    text,     ///< rewritten by "Set model = 0"
};

/// True when `name` ends in `suffix`, letter case ignored (ASCII letters only).
bool has_suffix_any_case(const platform::NativeString& name, std::string_view suffix);

/// What a run collecting text files (`with_text`) or not makes of the file named `name`
/// (its last part).
KitFileKind kit_file_kind(const platform::NativeString& name, bool with_text);

/// As kit_file_kind, for a name as the run record holds it (UTF-8, '/' between the parts).
KitFileKind recorded_file_kind(const std::string& name, bool with_text);

/// The conversion log's name as a native name.
platform::NativeString log_file_name();

/// How every line a run writes to the conversion log begins.
inline constexpr char kLogLineStart[] = "[logfile ";

}  // namespace varnick
