/*
 * Keeps the originals of files a run is about to change, and notes in a record what the run
 * creates and writes. keep_current or keep must come before a file's first change, and will_write
 * or will_append before the write itself. They share the checksums in holds_, which follow each
 * file's expected contents through the run. A dry run has no record and only counts. The free
 * functions choose, check and create the folder for the originals.
 */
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
            // Files that an earlier run created have no original, so their names are remembered
            // and keep() passes over them.
            if (file.created) made_earlier_.insert(file.name);
        }
    }
    if (!dry_) record_.emplace(folder_, uni_, started, earlier ? &*earlier : nullptr);
}

fs::path Backup::place_of(const fs::path& file) const { return path_of_name(folder_, record_name(file, uni_)); }

bool Backup::made_earlier(const fs::path& file) const { return made_earlier_.count(record_name(file, uni_)) != 0; }

void Backup::keep(const fs::path& file, const void* data, std::size_t size) {
    const fs::path place = place_of(file);
    // first_change stands first so that it is called for a file made earlier too; the other order
    // would skip it.
    if (!first_change(file) || made_earlier(file)) return;
    if (dry_) {
        // Counts as a real run would: a free place means an original would be kept, a taken one
        // that it is already present.
        ++(platform::path_kind(place) == platform::PathKind::missing ? kept_ : present_);
        return;
    }
    try {
        platform::make_folders(place.parent_path());
        if (platform::create_new_file(place, data, size, file)) {
            ++kept_;
        } else {
            // An original already in place is left as it is, since the file may by now hold an
            // earlier run's output.
            ++present_;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) +
                                 "' in the backup folder: " + e.what());
    }
}

void Backup::keep_current(const fs::path& file) {
    if (changed_.count(file) != 0) return;
    // A file that does not exist yet has nothing to keep; it is noted as created instead.
    if (platform::path_kind(file) == platform::PathKind::missing) {
        first_change(file);
        made_.insert(file);
        if (record_) {
            record_->note_folder(file.parent_path());
            record_->note_created(file);
        }
        return;
    }
    // keep() returns before it touches the data in both cases, so the file need not be read and a
    // null pointer will do.
    if (dry_ || made_earlier(file)) return keep(file, nullptr, 0);
    platform::Bytes original;
    try {
        original = platform::read_file(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) + "': " + e.what());
    }
    keep(file, original.data(), original.size());
    // Remembered so that a later will_append can continue this checksum without reading the file
    // again.
    holds_[file] = Checksum::of(original.data(), original.size());
}

void Backup::will_write(const fs::path& file, const void* data, std::size_t size) {
    if (!record_) return;
    const Checksum sum = Checksum::of(data, size);
    // A write replaces the whole contents, so the earlier checksum is dropped rather than
    // continued.
    holds_[file] = sum;
    record_->note_folder(file.parent_path());
    record_->note_written(file, sum);
}

// Must be called before the bytes are appended: the first call may read the file, and bytes
// already added would be counted twice. For a file of 100 bytes and two appends of 20, the file is
// read at most once and the checksums noted cover 120 and then 140 bytes.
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

std::string name_stamp(const std::string& timestamp) {
    std::string stamp = timestamp.substr(0, 19);
    for (char& c : stamp) {
        // Windows allows no colon in a file name, so "12:34:56" becomes "12.34.56".
        if (c == ':') c = '.';
    }
    return stamp;
}

fs::path make_originals_folder(const fs::path& uni, const std::string& when) {
    const fs::path name = uni.filename();
    const fs::path parent = uni.parent_path();
    // A root has no name of its own to build on, and its parent is empty or the root itself.
    if (name.empty() || parent.empty() || parent == uni) {
        throw std::runtime_error("the uni folder '" + platform::display(uni) +
                                 "' is a drive's root, which has no folder beside it for the originals");
    }
    const platform::NativeString base = name.native() + fs::path(" (originals " + when + ")").native();
    // The first try has the bare name, the later ones end in " 2" up to " 99".
    for (int n = 1; n < 100; ++n) {
        platform::NativeString folder_name = base;
        if (n > 1) folder_name += fs::path(" " + std::to_string(n)).native();
        const fs::path folder = platform::join(parent, folder_name);
        std::error_code ec;
        // Creating the folder is itself the test for a free name, so two runs at once cannot both
        // take it. A folder that already exists gives false without an error, and the loop goes on
        // to the next number.
        if (fs::create_directory(fs::path(platform::os_path(folder)), ec) && !ec) return folder;
        if (ec || platform::path_kind(folder) == platform::PathKind::missing) {
            throw std::runtime_error("cannot make the folder for the originals '" + platform::display(folder) +
                                     "': " + (ec ? ec.message() : std::string("unknown error")));
        }
    }
    throw std::runtime_error("cannot make a folder for the originals beside '" + platform::display(uni) +
                             "': too many folders of that name");
}

}  // namespace varnick
