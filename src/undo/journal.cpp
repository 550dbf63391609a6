#include "undo/journal.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "kit/kit_files.hpp"
#include "platform/native_path.hpp"
#include "undo/run_record.hpp"

namespace varnick {
namespace {

Journal::Seam& the_seam() {
    static Journal::Seam seam;
    return seam;
}

bool same_file(const platform::FileId& a, const platform::FileId& b) {
    return a.device == b.device && a.number == b.number;
}

// What a run says of a file it did not write because of a link on its way.
std::runtime_error link_refusal(const std::optional<fs::path>& link, bool into_originals) {
    return std::runtime_error((link ? "it is reached through the link '" + platform::display(*link) + "', which leads "
                                    : std::string("it leads ")) +
                              (into_originals ? "into the folder of originals" : "out of the uni folder") +
                              "; a run writes only inside the uni folder, and nothing was changed");
}

}  // namespace

void Journal::set_seam(Seam seam) { the_seam() = std::move(seam); }

void Journal::at_step(Step step, const fs::path& file) {
    if (the_seam()) the_seam()(step, file);
}

Journal::Journal(const fs::path& uni, Backup* backup) : path_(uni), backup_(backup) {
    try {
        uni_.emplace(uni);
        held_from_start_ = true;
    } catch (const std::system_error&) {
        // A uni folder gone before the run collects nothing; one that comes back is
        // opened when it is first written to.
    }
}

const platform::HeldFolder& Journal::held() {
    if (!uni_) uni_.emplace(path_);
    return *uni_;
}

fs::path conversion_log(const fs::path& folder_selected) { return platform::join(folder_selected, log_file_name()); }

void Journal::check_within(const fs::path& file) const {
    // Both sides spelled by the system alike, links resolved.
    const fs::path real = platform::real_path(file);
    // The two folders' real paths looked up once a run, as the run was given them.
    if (!real_uni_) real_uni_ = platform::real_folder(uni());
    if (backup_ && !real_originals_) real_originals_ = platform::real_folder(backup_->folder());
    const bool into_originals = !real.empty() && backup_ && platform::is_within(real, *real_originals_);
    if (!real.empty() && !into_originals && platform::is_within(real, *real_uni_)) return;
    throw link_refusal(link_below(uni(), record_name(file, uni())), into_originals);
}

const platform::HeldFolder* Journal::folder_of(const fs::path& file) {
    const fs::path below = file.parent_path().lexically_relative(uni());
    if (below.empty() || *below.begin() == "..") return nullptr;
    if (folder_ && folder_->first == below) return &folder_->second;
    folder_.reset();
    try {
        folder_.emplace(below, held().below(below));
    } catch (const platform::LinkMet&) {
        return nullptr;  // a link to a folder of the uni folder's own, which the collection follows
    }
    return &folder_->second;
}

void Journal::replace(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                      const void* data, std::size_t size, platform::FolderSyncs* later, Staged* ahead) {
    announce(file, original, read, data, size, ahead);
    put_in_place(file, original, read, data, size, later, ahead);
}

// Reached from the held uni folder part by part, no link followed, the kit itself no
// link: a swap of any name on the way leads nowhere. A kit the collection reached through
// a link of the uni folder's own goes by its path, checked to stay inside.
const platform::HeldFolder* Journal::folder_within(const fs::path& file) {
    const platform::HeldFolder* folder = platform::is_link(file) ? nullptr : folder_of(file);
    if (!folder) check_within(file);
    return folder;
}

void Journal::announce(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                       const void* data, std::size_t size, Staged* ahead) {
    const platform::HeldFolder* folder = folder_within(file);
    at_step(Step::read, file);
    if (!backup_) return;
    // Its bytes too: a save within a coarse clock's tick leaves the stamp as it was, and
    // the original kept must be what the file held.
    const platform::AsRead as_read{read, &original};
    if (folder) {
        folder->check(file.filename().native(), as_read);
    } else {
        platform::check_as_read(file, file, as_read);
    }
    backup_->keep(file, original.data(), original.size(), ahead && ahead->original ? &*ahead->original : nullptr);
    backup_->will_write(file, data, size);
}

void Journal::put_in_place(const fs::path& file, const platform::Bytes& original, const platform::FileStamp& read,
                           const void* data, std::size_t size, platform::FolderSyncs* later, Staged* ahead) {
    const platform::HeldFolder* folder = folder_within(file);
    const platform::AsRead as_read{read, &original};
    at_step(Step::rename, file);
    if (ahead && ahead->error) std::rethrow_exception(ahead->error);
    if (ahead && ahead->file && ahead->file->commit(as_read, later)) {
        ahead->file.reset();
    } else if (folder) {
        folder->replace(file.filename().native(), data, size, as_read, later);
    } else {
        platform::replace_file(file, data, size, later, &read, &original);
    }
    // The log rewritten as a kit text file is the log from here on.
    if (log_ && file == conversion_log(uni())) log_ = platform::file_stamp(file).id;
}

void Journal::hold_record() {
    if (backup_) backup_->hold_record();
}

void Journal::release_record() {
    if (backup_) backup_->release_record();
}

Staged Journal::stage(const fs::path& file, const platform::Bytes& original, const void* data,
                      std::size_t size) const noexcept {
    Staged staged;
    // Only the handle held since the start: the committing thread never changes it then.
    if (!held_from_start_) return staged;
    try {
        const fs::path below = file.parent_path().lexically_relative(path_);
        if (below.empty() || *below.begin() == ".." || platform::is_link(file)) return staged;
        // Named only when the rename comes, where the system can: a folder whose time the
        // record keeps changes only after the record's line.
        staged.file = uni_->below(below).stage(file.filename().native(), data, size, !backup_);
        if (backup_ && staged.file) staged.original = backup_->prepare_original(file, original.data(), original.size());
    } catch (const platform::LinkMet&) {
        // A link on the way: the replacement goes its own way, and says so.
    } catch (...) {
        staged.error = std::current_exception();
    }
    return staged;
}

void Journal::append_log(const std::function<std::string()>& build) {
    const fs::path path = conversion_log(uni());
    check_within(path);
    const platform::NativeString name = log_file_name();
    // Read where this run first adds to it, to keep its original or mend its last line; a
    // log the user may only write to takes lines as ever without originals kept.
    const bool first = !log_;
    const bool keeps = backup_ && first;
    bool mendable = first && !backup_;
    std::optional<platform::HeldFile> log;
    try {
        at_step(Step::open, path);
        try {
            log = platform::HeldFile::open(held(), name, false, first);
        } catch (const std::system_error& e) {
            if (keeps) {
                throw std::runtime_error("cannot keep the original of '" + platform::display(path) + "': " + e.what());
            }
            if (!first) throw;
            mendable = false;
            log = platform::HeldFile::open(held(), name, false, false);
        }
        if (!log) {
            // Gone since this run first added to it: another file from here on.
            if (backup_ && !first) throw platform::FileChanged(path);
            if (backup_) backup_->keep_missing(path);
            at_step(Step::open, path);
            try {
                log = platform::HeldFile::open(held(), name, true, false);
            } catch (const std::system_error& e) {
                // Made by someone else meanwhile: with originals kept it is not this run's.
                if (e.code() != std::errc::file_exists) throw;
                if (backup_) throw platform::FileChanged(path);
                log = platform::HeldFile::open(held(), name, false, false);
            }
            mendable = false;
            // Its entry on disk before its first line, so that the record's word holds.
            if (backup_) platform::sync_folder(uni());
        } else if (keeps) {
            platform::Bytes now = log->read_all();
            at_step(Step::read, path);
            backup_->keep_current(path, now, [&](std::uint64_t size) { log->cut(size); });
        }
    } catch (const platform::LinkMet& link) {
        throw link_refusal(link.link(), false);
    }
    if (mendable) mend_last_line(*log);
    const platform::FileStamp stamp = log->stamp();
    if (backup_ && log_ && !same_file(stamp.id, *log_)) throw platform::FileChanged(path);
    log_ = stamp.id;
    const std::string line = build();
    if (backup_) backup_->will_append(path, line.data(), line.size());
    appended(*log, line);
}

void Journal::appended(platform::HeldFile& log, const std::string& line) {
    const platform::FileStamp stamp = log.stamp();
    if (stamp.links > 1) {
        // Other names of the log (a copy of the uni folder made with hard links) keep what
        // they hold: the log is replaced by a new file, if it is still the one read.
        platform::Bytes bytes = platform::read_file(log.path());
        bytes.insert(bytes.end(), line.begin(), line.end());
        at_step(Step::rename, log.path());
        if (platform::is_link(log.path())) throw link_refusal(log.path(), false);
        platform::replace_file(log.path(), bytes.data(), bytes.size(), nullptr, &stamp);
        log_ = platform::file_stamp(log.path()).id;
        return;
    }
    log.append(line);
    if (backup_) log.flush();
}

namespace {

// True when `line` ends as one of a run's whole lines ends, only its line end missing.
bool ends_as_a_run_line(std::string_view line) {
    constexpr std::string_view encode_failure = "returned error False";
    if (line.size() >= encode_failure.size() && line.substr(line.size() - encode_failure.size()) == encode_failure) {
        return true;
    }
    std::size_t digits = line.size();
    while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
    constexpr std::string_view value = "VALUE=";
    return digits < line.size() && digits >= value.size() && line.substr(digits - value.size(), value.size()) == value;
}

}  // namespace

void mend_last_line(platform::HeldFile& log) {
    // A log with other names keeps what they hold: it is replaced as a whole by its next
    // line (Journal::appended), and left as it is here.
    if (log.stamp().links > 1) return;
    const platform::Bytes bytes = log.read_all();
    if (bytes.empty() || bytes.back() == '\n') return;
    std::size_t start = bytes.size();
    while (start > 0 && bytes[start - 1] != '\n') --start;
    const std::string_view fragment(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
    if (fragment.substr(0, std::string_view(kLogLineStart).size()) == kLogLineStart && !ends_as_a_run_line(fragment)) {
        log.cut(start);  // a line of a run, cut short when it stopped
    } else {
        log.append("\r\n");  // a whole line (the user's, or a run's without its end) ends here
    }
}

bool remove_leftover_below(const platform::HeldFolder& root, const fs::path& hidden,
                           fs::file_time_type before) noexcept {
    try {
        const fs::path below = hidden.parent_path().lexically_relative(root.path());
        if (below.empty() || *below.begin() == "..") return false;
        Journal::at_step(Journal::Step::removal, hidden);
        return root.below(below).remove_leftover(hidden.filename().native(), before);
    } catch (const std::exception&) {
        return false;  // a link on the way, or a folder gone: nothing of ours to clear there
    }
}

}  // namespace varnick
