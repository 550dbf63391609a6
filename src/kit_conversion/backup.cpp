#include "kit_conversion/backup.hpp"

#include <stdexcept>

#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {

Backup::Backup(fs::path folder, fs::path uni, bool dry, const std::string& started)
    : folder_(std::move(folder)), uni_(std::move(uni)), dry_(dry) {
    const std::optional<RunRecordContents> earlier = read_record(folder_);
    if (earlier) {
        for (const RecordedFile& file : earlier->files) {
            if (file.created) made_earlier_.insert(file.name);
        }
    }
    if (!dry_) record_.emplace(folder_, uni_, started, earlier ? &*earlier : nullptr);
}

fs::path Backup::place_of(const fs::path& file) const { return path_of_name(folder_, record_name(file, uni_)); }

bool Backup::made_earlier(const fs::path& file) const { return made_earlier_.count(record_name(file, uni_)) != 0; }

void Backup::keep(const fs::path& file, const void* data, std::size_t size) {
    const fs::path place = place_of(file);
    if (!first_change(file) || made_earlier(file)) return;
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
        if (record_) {
            record_->note_folder(file.parent_path());
            record_->note_created(file);
        }
        return;
    }
    if (dry_ || made_earlier(file)) return keep(file, nullptr, 0);
    platform::Bytes original;
    try {
        original = platform::read_file(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) + "': " + e.what());
    }
    keep(file, original.data(), original.size());
    holds_[file] = Checksum::of(original.data(), original.size());
}

void Backup::will_write(const fs::path& file, const void* data, std::size_t size) {
    if (!record_) return;
    const Checksum sum = Checksum::of(data, size);
    holds_[file] = sum;
    record_->note_folder(file.parent_path());
    record_->note_written(file, sum);
}

void Backup::will_append(const fs::path& file, const void* data, std::size_t size) {
    if (!record_) return;
    auto at = holds_.find(file);
    if (at == holds_.end()) {
        // Not read by this run yet: what it holds now, as an earlier run left it.
        Checksum now;
        if (platform::path_kind(file) != platform::PathKind::missing) {
            const platform::Bytes bytes = platform::read_file(file);
            now = Checksum::of(bytes.data(), bytes.size());
        }
        at = holds_.emplace(file, now).first;
    }
    at->second = at->second.then(data, size);
    record_->note_folder(file.parent_path());
    record_->note_written(file, at->second);
}

std::string backup_folder_problem(const fs::path& folder, const fs::path& uni) {
    if (platform::is_within(folder, uni)) {
        return "the backup folder '" + platform::display(folder) + "' is inside the uni folder '" +
               platform::display(uni) + "', where the next run would collect its files; choose a folder outside it";
    }
    return record_problem(folder, uni);
}

}  // namespace varnick
