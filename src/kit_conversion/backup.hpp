#pragma once
// The originals a run keeps before it replaces files (varnick-batch --backup DIR), and the
// record beside them of what the run changed (see run_record.hpp).

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "kit_conversion/run_record.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// A backup folder: each file's original goes to the same place below it as the file has
/// below the uni folder. A file already there holds an earlier original, the one worth
/// keeping, and is never overwritten. A file's original is what it held when the run
/// started: only the first change of a file in a run keeps one. A file that an earlier run
/// into the same folder created has no original.
class Backup {
public:
    /// With `dry` set nothing is written: the calls only count what a run would keep.
    /// Otherwise the run is added to the folder's record, started at `started`; throws
    /// when the record cannot be written.
    Backup(fs::path folder, fs::path uni, bool dry = false, const std::string& started = {});

    const fs::path& folder() const { return folder_; }

    /// Where the original of `file`, a file below the uni folder, is kept.
    fs::path place_of(const fs::path& file) const;

    /// Keeps `size` bytes at `data`, what `file` holds before it is replaced, at
    /// place_of(file) with `file`'s permissions and modification time, complete and
    /// flushed, unless a file is there already. Throws when the original cannot be kept;
    /// the file must then not be replaced.
    /// Does nothing when this run has changed `file` already.
    void keep(const fs::path& file, const void* data, std::size_t size);

    /// As keep(), with the bytes read from `file` as it is now, before it is first changed
    /// (the conversion log, before a line is added). A `file` that does not exist yet has
    /// no original: it is recorded as made by this run (see made()).
    void keep_current(const fs::path& file);

    /// Records that `file` is about to hold exactly the `size` bytes at `data`; call it
    /// after keep() and right before the replacement.
    void will_write(const fs::path& file, const void* data, std::size_t size);
    /// Records that `size` bytes at `data` are about to be appended to `file`; call it
    /// after keep_current() and right before the bytes are written.
    void will_append(const fs::path& file, const void* data, std::size_t size);

    std::size_t kept() const { return kept_; }        ///< originals written by this run (dry: that would be)
    std::size_t present() const { return present_; }  ///< originals left as an earlier run kept them
    /// True when this run made `file`, which has no original.
    bool made(const fs::path& file) const { return made_.count(file) != 0; }

private:
    /// True the first time a run changes `file`.
    bool first_change(const fs::path& file) { return changed_.insert(file).second; }
    /// True when an earlier run into this folder made `file`.
    bool made_earlier(const fs::path& file) const;

    fs::path folder_;
    fs::path uni_;
    bool dry_;
    std::size_t kept_ = 0;
    std::size_t present_ = 0;
    std::set<fs::path> changed_;          ///< files this run has changed
    std::set<fs::path> made_;             ///< files this run made
    std::set<std::string> made_earlier_;  ///< by their names in the record
    std::optional<RunRecord> record_;
    std::map<fs::path, Checksum> holds_;  ///< what this run left in a file it appended to
};

/// Why `folder` cannot hold the originals of a run over `uni`, or empty when it can: a
/// folder inside the uni folder would be collected by the next run, and a folder whose
/// record names another uni folder holds other originals.
std::string backup_folder_problem(const fs::path& folder, const fs::path& uni);

/// Makes a new folder for the originals of a run over `uni` beside it, named after it and
/// `when` ("uni (originals 2026-12-16 14.30.05)"; " 2", " 3", … added when taken), and
/// returns its path. Throws, saying why, when the uni folder has no parent folder (a
/// drive's root) or the folder cannot be made there.
fs::path make_originals_folder(const fs::path& uni, const std::string& when);

/// `timestamp` (platform::local_timestamp) as a file name can hold it: to the second,
/// with dots between hours, minutes and seconds.
std::string name_stamp(const std::string& timestamp);

}  // namespace varnick
