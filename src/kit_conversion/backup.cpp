#include "kit_conversion/backup.hpp"

#include <stdexcept>

#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {

Backup::Backup(fs::path folder, fs::path uni, bool dry) : folder_(std::move(folder)), uni_(std::move(uni)), dry_(dry) {}

fs::path Backup::place_of(const fs::path& file) const {
    // Collected paths are the uni folder's path, a separator and the names below it.
    const platform::NativeString& whole = file.native();
    const platform::NativeString& base = uni_.native();
    if (whole.compare(0, base.size(), base) != 0 || whole.size() <= base.size()) {
        throw std::runtime_error("'" + platform::display(file) + "' is not below the uni folder");
    }
    std::size_t start = base.size();
    while (start < whole.size() && (whole[start] == platform::kSeparator || whole[start] == '/')) ++start;
    return platform::join(folder_, whole.substr(start));
}

void Backup::keep(const fs::path& file, const void* data, std::size_t size) {
    const fs::path place = place_of(file);
    if (!first_change(file)) return;
    if (dry_) {
        ++(platform::path_kind(place) == platform::PathKind::missing ? kept_ : present_);
        return;
    }
    try {
        platform::make_folders(place.parent_path());
        if (platform::create_new_file(place, data, size, file)) {
            ++kept_;
        } else {
            ++present_;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) +
                                 "' in the backup folder: " + e.what());
    }
}

void Backup::keep_current(const fs::path& file) {
    if (changed_.count(file) != 0) return;
    if (platform::path_kind(file) == platform::PathKind::missing) {
        first_change(file);
        made_.insert(file);
        return;
    }
    if (dry_) return keep(file, nullptr, 0);
    platform::Bytes original;
    try {
        original = platform::read_file(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) + "': " + e.what());
    }
    keep(file, original.data(), original.size());
}

std::string backup_folder_problem(const fs::path& folder, const fs::path& uni) {
    if (platform::is_within(folder, uni)) {
        return "the backup folder '" + platform::display(folder) + "' is inside the uni folder '" +
               platform::display(uni) + "', where the next run would collect its files; choose a folder outside it";
    }
    return {};
}

}  // namespace varnick
