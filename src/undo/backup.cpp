#include "undo/backup.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {

Backup::Backup(fs::path folder, fs::path uni, bool dry, const std::string& started)
    : folder_(std::move(folder)), uni_(std::move(uni)), dry_(dry) {
    if (!dry_) {
        lock_.emplace(folder_);
        held_.emplace(folder_);
    }
    earlier_ = read_record(folder_);
    // Read under the lock: a record of another uni folder takes no run of this one, which
    // would make it one no restore reads.
    if (earlier_) {
        if (const std::string problem = other_uni_problem(*earlier_, folder_, uni_); !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    if (earlier_) {
        for (const RecordedFile& file : earlier_->files) earlier_files_.emplace(file.name, &file);
        run_ = earlier_->runs.size();
    }
    if (!dry_) record_.emplace(folder_, uni_, started, earlier_ ? &*earlier_ : nullptr);
}

const RecordedFile* Backup::earlier(const std::string& name) const {
    const auto at = earlier_files_.find(name);
    return at == earlier_files_.end() ? nullptr : at->second;
}

void Backup::keep(const fs::path& file, const void* data, std::size_t size, platform::PreparedFile* ahead) {
    if (!first_change(file)) return;
    try {
        keep_first(file, data, size, ahead);
        // Its look goes in the record after the line that begins its generation: the
        // restore gives it back from there, whatever the folder of originals can hold.
        if (stored_look_ && record_) record_->note_look(file, *stored_look_);
        stored_look_.reset();
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) +
                                 "' in the backup folder: " + e.what());
    }
}

namespace {

bool holds(const fs::path& path, const void* data, std::size_t size) {
    const platform::Bytes bytes = platform::read_file(path);
    return bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0);
}

}  // namespace

std::optional<platform::PreparedFile> Backup::prepare_original(const fs::path& file, const void* data,
                                                               std::size_t size) const noexcept {
    if (dry_ || !held_) return std::nullopt;
    try {
        return held_->prepare(data, size, file);
    } catch (...) {
        return std::nullopt;  // keep() writes it itself, and says what fails
    }
}

void Backup::hold_record() {
    holding_ = true;
    if (record_) record_->hold();
}

void Backup::release_record() {
    holding_ = false;
    // The originals' names on disk before the lines that announce the changes they allow.
    platform::side_by_side(unflushed_.size(), [&](std::size_t i) { (void)unflushed_[i].flush(); });
    unflushed_.clear();
    if (record_) record_->release();
}

void Backup::keep_first(const fs::path& file, const void* data, std::size_t size, platform::PreparedFile* ahead) {
    check_recordable(file, uni_);
    const std::string name = record_name(file, uni_);
    const RecordedFile* before = earlier(name);
    if (!before) {
        if (!kept_there(file, name, data, size, false, ahead)) {
            throw std::runtime_error("the folder already holds '" + platform::display(path_of_name(folder_, name)) +
                                     "', which no run recorded; nothing was changed in the file: choose another "
                                     "folder for the originals");
        }
        return;
    }
    const Generation& chain = before->newest();
    if (chain.whole_part(data, size)) {
        // As the runs left it (the log: perhaps with a last line a stop cut short, which a
        // text file's rewrite meets before the log's own cut): the chain goes on, with the
        // original it has.
        if (!chain.created && !kept_there(file, chain.original, data, size, true)) {
            throw std::runtime_error("the folder holds a folder where its original '" +
                                     platform::display(path_of_name(folder_, chain.original)) + "' should be");
        }
        return;
    }
    // Its original's own bytes: a run stopped before it changed the file, or a restore
    // put it back. The chain goes on from them.
    if (!chain.created && holds_original(chain.original, data, size)) {
        ++present_;
        return;
    }
    // Changed since the runs left it (saved by the user, between runs or while a run was
    // replacing it, which that run left as saved): a new generation, whose original is
    // what it holds now. The user's own
    // log where a run once made one takes its own name when no original has it yet.
    const bool under_its_name = chain.created && before->generations.size() == 1 && kept_there(file, name, data, size);
    const std::string original = generation_original(run_, name);
    if (!under_its_name && !kept_there(file, original, data, size, false, ahead)) {
        throw std::runtime_error("the folder already holds '" + platform::display(path_of_name(folder_, original)) +
                                 "', which no run recorded; nothing was changed in the file: choose another folder "
                                 "for the originals");
    }
    if (!record_) return;
    if (under_its_name) {
        record_->note_kept(file);
    } else {
        record_->note_again(file);
    }
}

bool Backup::holds_original(const std::string& original, const void* data, std::size_t size) const {
    return place_kind(original) == platform::PathKind::other && holds(path_of_name(folder_, original), data, size);
}

bool Backup::kept_there(const fs::path& file, const std::string& original, const void* data, std::size_t size,
                        bool any_bytes, platform::PreparedFile* ahead) {
    switch (place_kind(original)) {
        case platform::PathKind::missing:
            store(file, original, data, size, ahead);
            return true;
        case platform::PathKind::other:
            if (any_bytes || holds(path_of_name(folder_, original), data, size)) {
                ++present_;
                return true;
            }
            return false;
        case platform::PathKind::folder:
            return false;
    }
    return false;
}

platform::PathKind Backup::place_kind(const std::string& name) const {
    if (const std::optional<fs::path> link = link_below(folder_, name)) {
        throw std::runtime_error("the folder holds a link at '" + platform::display(*link) +
                                 "', which no run makes and none follows");
    }
    return platform::path_kind(path_of_name(folder_, name));
}

void Backup::store(const fs::path& file, const std::string& name, const void* data, std::size_t size,
                   platform::PreparedFile* ahead) {
    if (dry_) {
        ++kept_;
        return;
    }
    // Reached from the folder held since the lock, part by part, no link followed.
    platform::HeldFolder at = held_->below(fs::path());
    const fs::path place = path_of_name(folder_, name);
    for (const fs::path& part : place.lexically_relative(folder_).parent_path()) {
        // While the record is held, the new folders' entries go to disk with its lines.
        bool made = false;
        platform::HeldFolder next = at.make_below(part.native(), holding_ ? &made : nullptr);
        if (made) flush_later(std::move(at));
        at = std::move(next);
    }
    platform::FileLook look;
    if (!platform::look_of(file, look)) throw std::runtime_error("its permissions and times cannot be read");
    const bool linked = ahead && link_prepared(*ahead, at, place);
    if (!linked && !at.create_new(place.filename().native(), data, size, file)) {
        throw std::runtime_error("'" + platform::display(place) + "' appeared while the original was being kept");
    }
    platform::FileLook copy;
    if (!platform::look_of(place, copy) || !platform::holds_look(look, copy)) inexact_ = true;
    stored_look_ = look;
    ++kept_;
}

bool Backup::link_prepared(platform::PreparedFile& ahead, platform::HeldFolder& at, const fs::path& place) {
    switch (ahead.link_into(at, place.filename().native(), place)) {
        case platform::PreparedFile::Linked::yes:
            break;
        case platform::PreparedFile::Linked::taken:
            throw std::runtime_error("'" + platform::display(place) + "' appeared while the original was being kept");
        case platform::PreparedFile::Linked::unsupported:
            return false;
    }
    if (holding_) {
        flush_later(std::move(at));
    } else {
        (void)at.flush();
    }
    return true;
}

void Backup::flush_later(platform::HeldFolder&& folder) {
    // Each folder once, however many names were made in it.
    const bool listed = std::any_of(unflushed_.begin(), unflushed_.end(),
                                    [&](const platform::HeldFolder& f) { return f.path() == folder.path(); });
    if (!listed) unflushed_.push_back(std::move(folder));
}

void Backup::keep_current(const fs::path& file) {
    if (changed_.count(file) != 0) return;
    if (platform::path_kind(file) == platform::PathKind::missing) {
        keep_missing(file);
        return;
    }
    platform::Bytes original;
    try {
        original = platform::read_file(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot keep the original of '" + platform::display(file) + "': " + e.what());
    }
    keep_current(file, original, [&](std::uint64_t size) { platform::cut_file(file, size); });
}

void Backup::keep_missing(const fs::path& file) {
    if (changed_.count(file) != 0) return;
    check_recordable(file, uni_);  // a file there is checked by keep()
    first_change(file);
    made_.insert(file);
    holds_[file] = Checksum{};
    if (!record_) return;
    record_->note_folder(file.parent_path());
    // Made by this run: again, after a restore removed it, or where an original of it is
    // kept, after the user removed it (a new generation, which has none).
    record_->note_created(file);
    record_->note_written(file, Checksum{});  // a stop may leave it empty
}

void Backup::keep_current(const fs::path& file, platform::Bytes& now, const std::function<void(std::uint64_t)>& cut) {
    if (changed_.count(file) != 0) return;
    cut_stopped_line(file, now, cut);
    keep(file, now.data(), now.size());
    holds_[file] = Checksum::of(now.data(), now.size());
}

void Backup::cut_stopped_line(const fs::path& file, platform::Bytes& bytes,
                              const std::function<void(std::uint64_t)>& cut) {
    const RecordedFile* before = earlier(record_name(file, uni_));
    const std::optional<std::uint64_t> whole =
        before ? before->newest().whole_part(bytes.data(), bytes.size()) : std::nullopt;
    if (!whole || *whole == bytes.size()) return;
    if (!dry_) cut(*whole);
    bytes.resize(static_cast<std::size_t>(*whole));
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
    // What it held before this run's first line, as a state of its own: a first line cut
    // short is then known too (what it held, then a first part of the line).
    if (!made(file) && stated_.insert(file).second) record_->note_written(file, at->second);
    at->second = at->second.then(data, size);
    record_->note_folder(file.parent_path());
    record_->note_written(file, at->second, std::string_view(static_cast<const char*>(data), size));
}

std::string backup_folder_problem(const fs::path& folder, const fs::path& uni) {
    if (platform::is_within(folder, uni)) {
        return "the backup folder '" + platform::display(folder) + "' is inside the uni folder '" +
               platform::display(uni) + "', where the next run would collect its files; choose a folder outside it";
    }
    if (platform::is_within(uni, folder)) {
        return "the backup folder '" + platform::display(folder) + "' holds the uni folder '" + platform::display(uni) +
               "', whose files would be mixed with the originals; choose a folder outside it";
    }
    return record_problem(folder, uni);
}

bool run_kept_nothing(const fs::path& originals) {
    std::error_code ec;
    std::size_t entries = 0;
    const fs::path lock_name(platform::NativeString(platform::kLockFileName.begin(), platform::kLockFileName.end()));
    for (fs::directory_iterator it(originals, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != lock_name) ++entries;
    }
    if (ec) return false;
    if (entries == 0) return true;
    if (entries > 1 || !platform::is_regular_file(record_path(originals))) return false;
    try {
        const std::optional<RunRecordContents> record = read_record(originals);
        return !record || record->files.empty();
    } catch (const std::exception&) {
        return true;
    }
}

bool discard_if_unused(const fs::path& originals) {
    if (!run_kept_nothing(originals)) return false;
    std::error_code ec;
    for (fs::directory_iterator it(originals, ec), end; !ec && it != end; it.increment(ec)) {
        // Only the record and the lock's file are there (run_kept_nothing), no link.
        if (!fs::is_symlink(it->symlink_status(ec))) fs::remove(it->path(), ec);
    }
    return fs::remove(originals, ec) && !ec;
}

std::string name_stamp(const std::string& timestamp) {
    std::string stamp = timestamp.substr(0, 19);
    for (char& c : stamp) {
        if (c == ':') c = '.';
    }
    return stamp;
}

namespace {

// The first part of the names make_originals_folder gives the folders beside `uni`.
platform::NativeString originals_prefix(const fs::path& uni) {
    return uni.filename().native() + fs::path(" (originals ").native();
}

}  // namespace

void make_backup_folder(const fs::path& folder) { platform::make_folders(folder); }

fs::path originals_folder_for(const fs::path& uni, const std::string& when) {
    if (std::optional<fs::path> kept = originals_folder_of(uni)) return *kept;
    return make_originals_folder(uni, when);
}

std::optional<fs::path> originals_folder_of(const fs::path& given) {
    // "uni/", as Tab completion gives it, is the folder uni.
    const fs::path uni = platform::normal_folder(given);
    if (uni.filename().empty() || uni.parent_path() == uni) return std::nullopt;
    const platform::NativeString prefix = originals_prefix(uni);
    std::vector<platform::NativeString> names;
    platform::list_folder(uni.parent_path(), [&](const platform::FolderEntry& entry) {
        if (entry.is_folder && entry.name.compare(0, prefix.size(), prefix) == 0) names.push_back(entry.name);
    });
    std::sort(names.begin(), names.end());  // the stamps sort as the times they stand for
    for (const platform::NativeString& name : names) {
        const fs::path folder = platform::join(uni.parent_path(), name);
        if (platform::is_link(folder)) continue;
        try {
            if (read_record(folder) && record_problem(folder, uni).empty()) return folder;
        } catch (const std::exception&) {
            // Not a record of ours: another folder's business.
        }
    }
    return std::nullopt;
}

fs::path make_originals_folder(const fs::path& given, const std::string& when) {
    const fs::path uni = platform::normal_folder(given);
    const fs::path name = uni.filename();
    const fs::path parent = uni.parent_path();
    if (name.empty() || parent.empty() || parent == uni) {
        throw std::runtime_error("the uni folder '" + platform::display(uni) +
                                 "' is a drive's root, which has no folder beside it for the originals");
    }
    const platform::NativeString base = originals_prefix(uni) + fs::path(when + ")").native();
    for (int n = 1; n < 100; ++n) {
        platform::NativeString folder_name = base;
        if (n > 1) folder_name += fs::path(" " + std::to_string(n)).native();
        const fs::path folder = platform::join(parent, folder_name);
        std::error_code ec;
        if (fs::create_directory(fs::path(platform::os_path(folder)), ec) && !ec) {
            platform::sync_folder(parent);  // its entry on disk before the first original in it
            return folder;
        }
        if (ec || platform::path_kind(folder) == platform::PathKind::missing) {
            throw std::runtime_error("cannot make the folder for the originals '" + platform::display(folder) +
                                     "': " + (ec ? ec.message() : std::string("unknown error")));
        }
    }
    throw std::runtime_error("cannot make a folder for the originals beside '" + platform::display(uni) +
                             "': too many folders of that name");
}

}  // namespace varnick
