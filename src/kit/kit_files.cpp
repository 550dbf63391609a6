/*
 * Sorts file names into kit texts, textures and the rest by their suffix alone, without touching
 * the disk. Native names and the names in a run record go through the same templates, so both get
 * the same answer.
 */
#include "kit/kit_files.hpp"

namespace varnick {
namespace {

// True when `name` is more than `suffix` and ends in it (".txt" alone names no kit file).
template <class Text>
bool ends_in(const Text& name, std::string_view suffix, bool any_case) {
    if (name.size() <= suffix.size()) return false;
    // Folds ASCII by hand, so the locale has no say and wide characters pass unchanged.
    const auto lower = [](auto c) { return (c >= 'A' && c <= 'Z') ? static_cast<decltype(c)>(c - 'A' + 'a') : c; };
    const std::size_t start = name.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto c = name[start + i];
        const auto want = static_cast<decltype(c)>(static_cast<unsigned char>(suffix[i]));
        if ((any_case ? lower(c) : c) != want) return false;
    }
    return true;
}

template <class Text>
KitFileKind kind_of(const Text& name, bool with_text) {
    // Must come before the any-case test below, which would also match "kit.txt" and make it a
    // texture. With text files on, "kit.txt" is text and "kit.TXT" a texture; with them off, both
    // are none.
    if (with_text && ends_in(name, kTextSuffix, false)) return KitFileKind::text;
    if (ends_in(name, kTextureSuffix, true)) return KitFileKind::texture;
    if (with_text && ends_in(name, kTextSuffix, true)) return KitFileKind::texture;
    return KitFileKind::none;
}

}  // namespace

bool has_suffix_any_case(const platform::NativeString& name, std::string_view suffix) {
    return ends_in(name, suffix, true);
}

KitFileKind kit_file_kind(const platform::NativeString& name, bool with_text) { return kind_of(name, with_text); }

KitFileKind recorded_file_kind(const std::string& name, bool with_text) { return kind_of(name, with_text); }

platform::NativeString log_file_name() { return platform::NativeString(kLogName.begin(), kLogName.end()); }

}  // namespace varnick
