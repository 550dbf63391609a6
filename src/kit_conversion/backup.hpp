#pragma once
// The originals a run keeps before it replaces files (varnick-batch --backup DIR).

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

namespace varnick {

namespace fs = std::filesystem;

/// A backup folder: each file's original goes to the same place below it as the file has
/// below the uni folder. A file already there holds an earlier original, the one worth
/// keeping, and is never overwritten. A file's original is what it held when the run
/// started: only the first change of a file in a run keeps one.
class Backup {
public:
    /// With `dry` set nothing is written: the calls only count what a run would keep.
    Backup(fs::path folder, fs::path uni, bool dry = false);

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
    /// no original: it is noted as made by this run (see made()).
    void keep_current(const fs::path& file);

    std::size_t kept() const { return kept_; }        ///< originals written by this run (dry: that would be)
    std::size_t present() const { return present_; }  ///< originals left as an earlier run kept them
    /// True when this run made `file`, which has no original.
    bool made(const fs::path& file) const { return made_.count(file) != 0; }

private:
    /// True the first time a run changes `file`.
    bool first_change(const fs::path& file) { return changed_.insert(file).second; }

    fs::path folder_;
    fs::path uni_;
    bool dry_;
    std::size_t kept_ = 0;
    std::size_t present_ = 0;
    std::set<fs::path> changed_;  ///< files this run has changed
    std::set<fs::path> made_;     ///< files this run made
};

/// Why `folder` cannot hold the originals of a run over `uni`, or empty when it can: a
/// folder inside the uni folder would be collected by the next run.
std::string backup_folder_problem(const fs::path& folder, const fs::path& uni);

}  // namespace varnick
