/*
 * Expands a list of depth-and-suffix patterns below one folder in a single traversal. getFilenames
 * prepares a Walk with one match list for each pattern and starts the recursive walk, which puts
 * every entry it does not pass over into the lists it fits. The lists are then joined in pattern
 * order, so the result is grouped by pattern rather than by folder, and the order chosen in
 * kit_patterns decides the order of the files.
 */
#include "run/collection.hpp"

#include <algorithm>
#include <iterator>

#include "kit/kit_files.hpp"
#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using platform::NativeString;

bool hidden(const NativeString& name) { return !name.empty() && name[0] == '.'; }

// One walk, each folder listed once: every entry goes to the matches of each pattern it
// fits. A pattern's matches come out in the order a walk of its own would give, since
// both visit the sub-folders depth first in listing order.
struct Walk {
    // The greatest depth among the patterns; folders below it are not listed.
    int deepest;
    const std::vector<FilePattern>& exts;
    const std::function<void(const fs::path&)>& on_hidden;
    const std::function<bool()>& stop;
    const std::function<bool(const fs::path&)>& skip_folder;
    std::vector<std::vector<fs::path>> matches;
    bool stopped = false;
};

void walk(const fs::path& folder, int depth, Walk& w) {
    // The assignment inside the condition is intended: the first true answer is kept in w.stopped,
    // so pending calls return at once without asking again. A listing already under way still runs
    // to its end and adds its matches.
    if (w.stopped || (w.stop && (w.stopped = w.stop()))) return;
    platform::list_folder(folder, [&](const platform::FolderEntry& entry) {
        fs::path path = platform::join(folder, entry.name);
        if (hidden(entry.name)) {
            if (w.on_hidden) w.on_hidden(path);
            return;
        }
        // Comes before the matching, so a skipped folder is neither entered nor matched by its own
        // name.
        if (entry.is_folder && w.skip_folder && w.skip_folder(path)) return;
        for (std::size_t k = 0; k < w.exts.size(); ++k) {
            if (w.exts[k].depth == depth && has_suffix_any_case(entry.name, w.exts[k].suffix)) {
                w.matches[k].push_back(path);
            }
        }
        if (depth < w.deepest && entry.is_folder) walk(path, depth + 1, w);
    });
}

}  // namespace

std::vector<FilePattern> kit_patterns(bool with_text) {
    std::vector<FilePattern> exts;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        exts.push_back({depth, std::string(kTextureSuffix)});
        if (with_text) exts.push_back({depth, std::string(kTextSuffix)});
    }
    return exts;
}

std::vector<fs::path> getFilenames(const fs::path& folder, const std::vector<FilePattern>& exts,
                                   const std::function<void(const fs::path&)>& on_hidden,
                                   const std::function<bool()>& stop,
                                   const std::function<bool(const fs::path&)>& skip_folder) {
    // Starting from -1 lets an empty pattern list leave the folder unlisted.
    Walk w{-1, exts, on_hidden, stop, skip_folder, std::vector<std::vector<fs::path>>(exts.size())};
    for (const FilePattern& pattern : exts) w.deepest = std::max(w.deepest, pattern.depth);
    if (w.deepest >= 0) walk(folder, 0, w);
    std::vector<fs::path> archivos;
    for (auto& pattern_matches : w.matches) {
        archivos.insert(archivos.end(), std::make_move_iterator(pattern_matches.begin()),
                        std::make_move_iterator(pattern_matches.end()));
    }
    return archivos;
}

}  // namespace varnick
