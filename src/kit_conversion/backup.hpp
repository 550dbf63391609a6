#pragma once
// The originals a run keeps before it replaces files (varnick-batch --backup DIR).

#include <cstddef>
#include <filesystem>
#include <string>

namespace varnick {

namespace fs = std::filesystem;

/// A backup folder: each file's original goes to the same place below it as the file has
/// below the uni folder. A file already there holds an earlier original, the one worth
/// keeping, and is never overwritten.
class Backup {
public:
    Backup(fs::path folder, fs::path uni);

    const fs::path& folder() const { return folder_; }

    /// Where the original of `file`, a file below the uni folder, is kept.
    fs::path place_of(const fs::path& file) const;

    /// Keeps `size` bytes at `data`, what `file` holds before it is replaced, at
    /// place_of(file) with `file`'s permissions and modification time, complete and
    /// flushed, unless a file is there already. Throws when the original cannot be kept;
    /// the file must then not be replaced.
    void keep(const fs::path& file, const void* data, std::size_t size);

    std::size_t kept() const { return kept_; }        ///< originals written by this run
    std::size_t present() const { return present_; }  ///< originals left as an earlier run kept them

private:
    fs::path folder_;
    fs::path uni_;
    std::size_t kept_ = 0;
    std::size_t present_ = 0;
};

/// Why `folder` cannot hold the originals of a run over `uni`, or empty when it can: a
/// folder inside the uni folder would be collected by the next run.
std::string backup_folder_problem(const fs::path& folder, const fs::path& uni);

}  // namespace varnick
