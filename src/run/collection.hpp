#pragma once
// Which files a batch run hands on, and in what order.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace varnick {

/// One wildcard pattern below the uni folder: `depth` sub-folder levels of "*", then a
/// name "*<suffix>".
struct FilePattern {
    int depth;
    std::string suffix;
};

inline constexpr int kMaxDepth = 4;

/// The patterns of a batch run (`exts`): for each depth from 0 to 4 the ".png" pattern
/// and, when `with_text` is set, the ".txt" pattern after it.
std::vector<FilePattern> kit_patterns(bool with_text);

/// Expands each pattern in order and joins the matches, unsorted and with duplicates.
/// The folder is taken literally. Names starting with "." are never matched; the suffix
/// is matched ignoring case; sub-folder levels match folders (and links to folders) only;
/// entries come in the order the file system lists them, depth first. Folders that
/// cannot be listed contribute nothing. Each result is `folder`, the sub-folders and the
/// name joined by the native separator.
/// `on_hidden`, when given, is shown every entry that the walk passes over for its leading
/// dot, in every folder it lists (a run clears leftovers of killed runs with it).
/// `stop`, when given, is asked before each folder is listed; once it says true the walk
/// ends and what was found so far comes back (a large tree can take seconds).
/// `skip_folder`, when given, is asked of each sub-folder before it is looked in; one it
/// says true of is passed by as hidden entries are.
std::vector<std::filesystem::path> getFilenames(
    const std::filesystem::path& folder, const std::vector<FilePattern>& exts,
    const std::function<void(const std::filesystem::path&)>& on_hidden = {}, const std::function<bool()>& stop = {},
    const std::function<bool(const std::filesystem::path&)>& skip_folder = {});

}  // namespace varnick
