#pragma once
// The originals a run keeps before it replaces files (varnick-batch --backup DIR), and the
// record beside them of what the run changed (see run_record.hpp).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/held_folder.hpp"
#include "undo/run_record.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// A backup folder: each file's original goes to the same place below it as the file has
/// below the uni folder. A file's original is what it held when the run started: only the
/// first change of a file in a run keeps one. Nothing in the folder is ever overwritten,
/// and no link in it is followed. An original that an earlier run kept there still counts
/// while the file holds what the runs last wrote to it (or the original's own bytes); a
/// file changed since begins a new generation (see run_record.hpp), whose original is
/// kept beside the earlier ones. A file there that no run recorded stops the run before
/// the file is touched. A file that earlier runs created and that still holds what they
/// wrote has no original; one the user has made since gets one.
class Backup {
public:
    /// With `dry` set nothing is written: the calls only count what a run would keep.
    /// Otherwise the folder is held for this run alone (platform::FolderLock, FolderInUse
    /// when another run or restore holds it) before its record is read, and the run is
    /// added to the record, started at `started`; throws when the record cannot be written
    /// or names another uni folder.
    Backup(fs::path folder, fs::path uni, bool dry = false, const std::string& started = {});

    const fs::path& folder() const { return folder_; }

    /// Keeps `size` bytes at `data`, what `file` holds before it is replaced, at
    /// the path of `file`'s name below the folder of originals, with `file`'s permissions and modification time,
    /// complete and flushed, unless a file is there already. Throws when the original cannot be kept; the file must
    /// then not be replaced. Does nothing when this run has changed `file` already.
    /// Given `ahead`, the same bytes prepare_original() wrote, they are linked into place
    /// instead of written now.
    void keep(const fs::path& file, const void* data, std::size_t size, platform::PreparedFile* ahead = nullptr);

    /// What keep() writes of the original `size` bytes at `data` of `file`, written and
    /// flushed ahead by the calling thread, with no name, for keep() to link into place;
    /// nothing where that cannot be done (a dry run, a system without unnamed files, a
    /// failure, which keep() then meets itself). Safe on any thread, alongside keep().
    std::optional<platform::PreparedFile> prepare_original(const fs::path& file, const void* data,
                                                           std::size_t size) const noexcept;

    /// As keep(), with the bytes read from `file` as it is now, before it is first changed
    /// (the conversion log, before a line is added). A `file` that does not exist yet has
    /// no original: it is recorded as made by this run (see made()). A last line that a
    /// stopped run left cut short in it, as the record knows, is cut off first.
    void keep_current(const fs::path& file);
    /// As keep_current(), with `now`, what `file` holds as the caller read it, and `cut`,
    /// which cuts the file the caller holds to its first bytes; `now` is cut alike.
    void keep_current(const fs::path& file, platform::Bytes& now, const std::function<void(std::uint64_t)>& cut);
    /// As keep_current() for a `file` that does not exist yet.
    void keep_missing(const fs::path& file);

    /// Records that `file` is about to hold exactly the `size` bytes at `data`; call it
    /// after keep() and right before the replacement.
    void will_write(const fs::path& file, const void* data, std::size_t size);
    /// Records that `size` bytes at `data` are about to be appended to `file`; call it
    /// after keep_current() and right before the bytes are written.
    void will_append(const fs::path& file, const void* data, std::size_t size);

    /// The record's lines wait in memory until release_record(), which writes and flushes
    /// them at once (see RunRecord::hold).
    void hold_record();
    /// Flushes the folders the originals kept meanwhile were named in, then the record.
    void release_record();

    std::size_t kept() const { return kept_; }        ///< originals written by this run (dry: that would be)
    std::size_t present() const { return present_; }  ///< originals left as an earlier run kept them
    /// True when the folder of originals did not take an original's permissions, owner or
    /// times as they were (its file system cannot hold them); the record keeps them.
    bool inexact() const { return inexact_; }
    /// True when this run made `file`, which has no original.
    bool made(const fs::path& file) const { return made_.count(file) != 0; }

private:
    /// True the first time a run changes `file`.
    bool first_change(const fs::path& file) { return changed_.insert(file).second; }
    /// What earlier runs into this folder recorded of the file named `name`, if anything.
    const RecordedFile* earlier(const std::string& name) const;
    void keep_first(const fs::path& file, const void* data, std::size_t size, platform::PreparedFile* ahead);
    /// True when the original place `original` now holds the `size` bytes at `data`, what
    /// `file` holds: stored there when it was free, or found there (with `any_bytes`,
    /// whatever a file there holds). False for other bytes or a folder there.
    bool kept_there(const fs::path& file, const std::string& original, const void* data, std::size_t size,
                    bool any_bytes = false, platform::PreparedFile* ahead = nullptr);
    /// True when the original place `original` holds the `size` bytes at `data`.
    bool holds_original(const std::string& original, const void* data, std::size_t size) const;
    /// Cuts off what follows the part of `bytes`, read from `file`, that a run wrote whole.
    void cut_stopped_line(const fs::path& file, platform::Bytes& bytes,
                          const std::function<void(std::uint64_t)>& cut);
    /// What is at the place of the original named `name`; throws at a link on the way.
    platform::PathKind place_kind(const std::string& name) const;
    /// Writes a new original at the place of `name`, making its folders.
    void store(const fs::path& file, const std::string& name, const void* data, std::size_t size,
               platform::PreparedFile* ahead);
    /// Names the original prepared ahead `ahead` `place` in `at`, the folder of `place`:
    /// false when that cannot be done (the caller writes it then). The folder is flushed
    /// now, or, while the record is held, at release_record(), which takes `at` over.
    bool link_prepared(platform::PreparedFile& ahead, platform::HeldFolder& at, const fs::path& place);
    /// Leaves the flush of `folder`'s new entries to release_record().
    void flush_later(platform::HeldFolder&& folder);

    fs::path folder_;
    fs::path uni_;
    bool dry_;
    std::size_t run_ = 0;  ///< this run's number in the record, from 0
    std::optional<platform::FolderLock> lock_;
    std::optional<platform::HeldFolder> held_;  ///< the folder, held from the first original on
    std::size_t kept_ = 0;
    std::size_t present_ = 0;
    std::set<fs::path> changed_;                                ///< files this run has changed
    std::set<fs::path> made_;                                   ///< files this run made
    std::optional<RunRecordContents> earlier_;                  ///< what earlier runs recorded
    std::map<std::string, const RecordedFile*> earlier_files_;  ///< into earlier_, by name
    std::optional<RunRecord> record_;
    std::map<fs::path, Checksum> holds_;  ///< what this run left in a file it appended to
    std::set<fs::path> stated_;           ///< files whose state before this run's first line is recorded
    std::optional<platform::FileLook> stored_look_;  ///< the look of the original just stored
    bool inexact_ = false;
    bool holding_ = false;                        ///< the record held (hold_record)
    std::vector<platform::HeldFolder> unflushed_;  ///< folders of originals named while holding
};

/// Why `folder` cannot hold the originals of a run over `uni`, or empty when it can: a
/// folder inside the uni folder would be collected by the next run, one that holds the uni
/// folder would mix originals and kits, and a folder whose record names another uni
/// folder (or cannot be read) holds other originals.
std::string backup_folder_problem(const fs::path& folder, const fs::path& uni);

/// Makes the folder of originals `folder` a run was given (--backup DIR) and every missing
/// folder above it; throws, saying why, when it cannot.
void make_backup_folder(const fs::path& folder);

/// Makes a new folder for the originals of a run over `uni` beside it, named after it and
/// `when` ("uni (originals 2026-12-16 14.30.05)"; " 2", " 3", … added when taken), and
/// returns its path. Throws, saying why, when the uni folder has no parent folder (a
/// drive's root) or the folder cannot be made there.
fs::path make_originals_folder(const fs::path& uni, const std::string& when);

/// The folder of originals that the window's runs over `uni` share: the first folder beside
/// it made by make_originals_folder whose record names this uni folder (it holds the
/// originals of the first run kept there, and every later run adds to it, as with
/// --backup DIR used again), or else a new one made for `when`. Throws as
/// make_originals_folder does.
fs::path originals_folder_for(const fs::path& uni, const std::string& when);

/// The folder of originals beside `uni` that originals_folder_for would take, without
/// making one: nothing when no run over `uni` kept its originals there.
std::optional<fs::path> originals_folder_of(const fs::path& uni);

/// True when the folder of originals that a run has just made holds nothing but its
/// record, and that names no file: the run changed nothing, and the folder can go. (A
/// record cut short before its first run line, as on a full disk, counts so too: every
/// change is announced by a line after it.)
bool run_kept_nothing(const fs::path& originals);

/// Removes the folder of originals that a run has just made, when it kept nothing in it
/// (run_kept_nothing): true when it is gone.
bool discard_if_unused(const fs::path& originals);

/// `timestamp` (platform::local_timestamp) as a file name can hold it: to the second,
/// with dots between hours, minutes and seconds.
std::string name_stamp(const std::string& timestamp);

}  // namespace varnick
