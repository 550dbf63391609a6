/*
 * Finds files by walking the folder tree anew for each pattern, which pairs a depth with a name
 * suffix. Results come grouped in pattern order; within a folder they keep the order in which the
 * file system lists them, as nothing is sorted.
 */
#include "kit_conversion/collection.hpp"

#include <system_error>

#include "platform/native_path.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using platform::NativeString;

bool hidden(const NativeString& name) { return !name.empty() && name[0] == '.'; }

bool has_suffix_ignoring_case(const NativeString& name, const std::string& suffix) {
    // Also keeps the subtraction below from wrapping around.
    if (name.size() < suffix.size()) return false;
    auto lower = [](auto c) { return (c >= 'A' && c <= 'Z') ? static_cast<decltype(c)>(c - 'A' + 'a') : c; };
    std::size_t start = name.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (lower(name[start + i]) != static_cast<unsigned char>(lower(suffix[i]))) return false;
    }
    return true;
}

// The depth is exact, not a maximum: with levels_left 1, the entries of folder itself are only
// descended into, and those one level down are tested against the suffix. The falling count also
// ends the recursion when links form a loop.
void expand(const fs::path& folder, int levels_left, const std::string& suffix, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;  // cannot be listed: contributes nothing
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        NativeString name = it->path().filename().native();
        // A hidden folder is skipped with everything below it.
        if (hidden(name)) continue;
        fs::path path = platform::join(folder, name);
        if (levels_left == 0) {
            if (has_suffix_ignoring_case(name, suffix)) out.push_back(std::move(path));
        } else {
            std::error_code kind_ec;
            if (it->is_directory(kind_ec) && !kind_ec) expand(path, levels_left - 1, suffix, out);
        }
    }
}

}  // namespace

std::vector<FilePattern> kit_patterns(bool with_text) {
    std::vector<FilePattern> exts;
    // With text the order is depth 0 .png, depth 0 .txt, depth 1 .png and so on.
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        exts.push_back({depth, ".png"});
        if (with_text) exts.push_back({depth, ".txt"});
    }
    return exts;
}

std::vector<fs::path> getFilenames(const fs::path& folder, const std::vector<FilePattern>& exts) {
    std::vector<fs::path> archivos;
    for (const FilePattern& pattern : exts) expand(folder, pattern.depth, pattern.suffix, archivos);
    return archivos;
}

}  // namespace varnick
