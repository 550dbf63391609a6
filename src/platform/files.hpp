#pragma once
// Whole-file I/O with the guarantees our users rely on: a file is either left as it was
// or completely replaced, never half written. Failures throw std::system_error whose
// message names the file and the cause.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/native_path.hpp"

namespace varnick::platform {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

/// Which file a path named when it was read (device and file number); equal ids mean
/// the same file, also when reached through different paths.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator<(const FileId& o) const { return device != o.device ? device < o.device : number < o.number; }
};

/// A file as it was at one moment: which file, its size and its modification time. A
/// file saved since, in place or as a new file renamed over it, has another stamp.
struct FileStamp {
    FileId id;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  ///< in the system's own units
    std::uint32_t links = 0;    ///< how many names the file has (not part of the comparison)
    bool operator==(const FileStamp& o) const {
        return id.device == o.id.device && id.number == o.id.number && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

/// What a file held when a run read it: its stamp and its bytes. A replace given it checks
/// both right before the rename, so that a save the stamp cannot see (one within a coarse
/// clock's tick, of the same size, on FAT or a share that caches attributes) is not lost.
struct AsRead {
    FileStamp stamp;
    const Bytes* bytes = nullptr;  ///< nothing: the stamp alone is compared
};

/// Throws FileChanged, naming `path`, when the file `target` no longer holds what `read`
/// says it did: another stamp, or other bytes.
void check_as_read(const fs::path& path, const fs::path& target, const AsRead& read);

/// Thrown by a replace or removal given the stamp of the file as it was read, when the
/// file has changed since: nothing was written.
class FileChanged : public std::runtime_error {
public:
    explicit FileChanged(const fs::path& path);
};

/// Reads a whole regular file. A folder or other non-file fails with a clear cause.
Bytes read_file(const fs::path& path);

/// Reads a whole regular file into `out`, reusing its capacity; `stamp`, when given,
/// receives the stamp of the file that was read. On failure `out` is left empty.
void read_file_into(const fs::path& path, Bytes& out, FileStamp* stamp = nullptr);

/// The id of the file `path` names now (links followed); a zero id when it cannot be read.
FileId file_id(const fs::path& path) noexcept;

/// The stamp of the file `path` names now (links followed); a zero stamp when it cannot
/// be read.
FileStamp file_stamp(const fs::path& path) noexcept;

/// Replaces the contents of an existing file with `data` atomically: the bytes go to a
/// temporary file beside it, are flushed to disk and then renamed over the original, whose
/// permission bits are kept. Where the file system allows (Linux, O_TMPFILE) the temporary
/// file has no name until its bytes are flushed; elsewhere it is named from the start and
/// hidden (a leading dot, and on Windows the hidden attribute). A link is followed and the
/// file it names is replaced. On any failure the original is untouched and the temporary
/// file is removed. A file that cannot be opened for writing fails before anything else.
/// The rename is flushed too (the folder), at once or, given `later`, when it says.
/// Given `unchanged`, the stamp the file had when it was read, the file is checked right
/// before the rename: one saved since throws FileChanged and keeps what it holds; given
/// `as_read` too, its bytes are compared as well (check_as_read).
class FolderSyncs;
void replace_file(const fs::path& path, const void* data, std::size_t size, FolderSyncs* later = nullptr,
                  const FileStamp* unchanged = nullptr, const Bytes* as_read = nullptr);

inline void replace_file(const fs::path& path, std::string_view data, FolderSyncs* later = nullptr) {
    replace_file(path, data.data(), data.size(), later);
}

/// The folders whose renames replace_file has left to flush later: a run flushes each
/// folder it replaced files in once, at sync() (at the latest when this goes), before it
/// reports its end, instead of once for every file; the folders are flushed side by side.
/// Each file's bytes are flushed before its rename all the same: until its folder is
/// flushed a crash of the whole system may bring back the file as it was before, whole,
/// never a part of either. On Windows a rename is written through when it is made, and
/// nothing is left to flush.
/// Calls `each` with 0 to `count` - 1, on a few threads at once (flushes of several
/// folders, which a disk takes side by side); `each` must not throw.
void side_by_side(std::size_t count, const std::function<void(std::size_t)>& each) noexcept;

class FolderSyncs {
public:
    FolderSyncs() = default;
    ~FolderSyncs() { sync(); }
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    /// Leaves the flush of `folder` to later.
    void add(const NativeString& folder) noexcept;

    /// Flushes the folders left to it (one that cannot be opened is passed over, as a
    /// single replace passes it over).
    void sync() noexcept;

private:
    std::vector<NativeString> pending_;  ///< in the order they came, each once
    NativeString last_;                  ///< the one added last: the next file's, mostly
};

/// As replace_file, but the new file takes the permission bits (on Windows the
/// attributes) and the access and modification times of the file `like`, not those of
/// the file it replaces: a kept original put back as it was.
void replace_file_like(const fs::path& path, const void* data, std::size_t size, const fs::path& like,
                       const FileStamp* unchanged = nullptr);

/// Removes the file `path`; false when there was none. Throws on any other failure, and
/// FileChanged, removing nothing, when `unchanged` is given and the file's stamp differs.
bool remove_file(const fs::path& path, const FileStamp* unchanged = nullptr);

/// What a restore gives a file back besides its bytes: its permission bits (on Windows
/// 0444 for a read-only file, 0666 else), its owner and group (-1 where the system has
/// none a program sets) and its access and modification times in the system's own units
/// (on Windows the access time is not kept: 0).
struct FileLook {
    std::uint32_t mode = 0;
    std::int64_t owner = -1;
    std::int64_t group = -1;
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    bool operator==(const FileLook& o) const {
        return mode == o.mode && owner == o.owner && group == o.group && accessed == o.accessed &&
               modified == o.modified;
    }
    bool operator!=(const FileLook& o) const { return !(*this == o); }
};

/// The look of `file` itself (a link is not followed); false when it cannot be read.
bool look_of(const fs::path& file, FileLook& look) noexcept;

/// True when this process may give a file the owner `look` names (only root may).
bool may_set_owner(const FileLook& look) noexcept;

/// True when a file of the look `got` has the look `wanted` as far as a restore promises
/// it: the permission bits, the modification time and, where this process may set it, the
/// owner (the access time, which any read moves, is given back but not held to).
inline bool holds_look(const FileLook& wanted, const FileLook& got) {
    return wanted.mode == got.mode && wanted.modified == got.modified &&
           (!may_set_owner(wanted) || (wanted.owner == got.owner && wanted.group == got.group));
}

/// The modification time of `folder`, and setting it; both give false on failure.
bool folder_time(const fs::path& folder, std::int64_t& time) noexcept;
bool set_folder_time(const fs::path& folder, std::int64_t time) noexcept;

/// Writes `data` as a new file at `path`, with the permission bits (on Windows the
/// attributes) and the modification time of the file `like`, the same safe way as
/// replace_file: the bytes are complete and flushed before the file appears under its
/// name. Never replaces anything: false, with nothing written, when `path` exists already.
/// Its folder must exist. Throws on failure, leaving nothing under `path`.
bool create_new_file(const fs::path& path, const void* data, std::size_t size, const fs::path& like);
/// As above, for a file of our own: readable by all, writable by its owner (on Windows
/// the ordinary attributes), modified now.
bool create_new_file(const fs::path& path, const void* data, std::size_t size);

/// Makes `folder` and every missing folder above it, each new one flushed in its parent
/// (the folder's own entry is on disk before anything is put in it). Throws on failure.
void make_folders(const fs::path& folder);

/// Makes the one folder `folder`, whose parent exists, and flushes its entry in the
/// parent: true when it was made, false when a folder (not a link) is there already.
/// Throws when it cannot be made or something else is there.
bool make_folder(const fs::path& folder);

/// Puts `folder`'s entries (files made, renamed or removed in it) on disk; best effort.
void sync_folder(const fs::path& folder) noexcept;

/// True when `path` itself is a link (on Windows any reparse point: a symbolic link or a
/// junction); its target is not looked at.
bool is_link(const fs::path& path) noexcept;

/// Cuts the file `path` (not a link) to its first `size` bytes and flushes it. Throws on
/// failure.
void cut_file(const fs::path& path, std::uint64_t size);

/// The folder's path with every link on the way resolved, as the system spells it; the
/// path itself (normal_folder) when it cannot be resolved.
fs::path real_folder(const fs::path& folder);

/// The path of the file `path` names with every link on the way resolved, a last part
/// that is a link (to nothing, too) included; a last part that does not exist is kept as
/// it is. Empty when a link on the way cannot be read.
fs::path real_path(const fs::path& path);

/// Holds a folder for one run or restore at a time: taken when made, given up when
/// destroyed or when the process ends, however it ends. Another holder, in this process
/// or another, makes the constructor throw FolderInUse.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

class FolderInUse : public std::runtime_error {
public:
    explicit FolderInUse(const fs::path& folder);
};

/// The name of the file a FolderLock keeps in the folder while it holds it, where the
/// system needs one (Windows); nothing else may take this name.
inline constexpr std::string_view kLockFileName = "varnick.lock";

/// A regular file read in pieces. Anything else (a FIFO, a device, a folder) is refused
/// when it is opened, never waited for.
class InFile {
public:
    explicit InFile(const fs::path& path);
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    /// Up to `room` bytes into `buffer`; 0 at the end. Throws on failure.
    std::size_t read(void* buffer, std::size_t room);

private:
    fs::path path_;
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

/// The folder of the running program's own file; empty when the system cannot say.
fs::path program_folder();

/// True when `inner` is `outer` or lies below it, links resolved where the system has them
/// (letter case ignored on Windows).
bool is_within(const fs::path& inner, const fs::path& outer);

/// Prefix of the temporary files made by replace_file; the whole name is the prefix and
/// kTempSuffixLength letters or digits, as in ".varnick-a8Zq0T".
inline constexpr std::string_view kTempPrefix = ".varnick-";
inline constexpr std::size_t kTempSuffixLength = 6;

/// True for a name of exactly the form replace_file gives its temporary files.
bool is_temp_name(const NativeString& name);

/// Removes `path` when it is a temporary file that an earlier, killed run left behind: a
/// regular file (not a link) whose name is_temp_name() and that last changed before
/// `before`. True when it was removed; anything else, or a failure, leaves it alone.
bool remove_leftover_temp(const fs::path& path, fs::file_time_type before) noexcept;

/// A file opened for appending, created when missing, closed on destruction. Anything
/// but a regular file (a FIFO, a device) is refused when it is opened, never waited for.
class AppendFile {
public:
    /// With `follow_links` false a link at `path` (a dangling one too) is refused rather
    /// than followed.
    explicit AppendFile(const fs::path& path, bool follow_links = true);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    /// Appends all of `data`; throws on a short or failed write.
    void write(std::string_view data);
    /// Puts what was written on the disk; throws when the system cannot.
    void flush();

private:
    fs::path path_;
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

/// True when `path` names an existing regular file (a link to one counts).
bool is_regular_file(const fs::path& path) noexcept;

/// What a path names, links followed.
enum class PathKind { missing, folder, other };
PathKind path_kind(const fs::path& path) noexcept;

/// One entry of a folder as the file system lists it.
struct FolderEntry {
    NativeString name;
    bool is_folder = false;  ///< a folder or a link to one; false when its kind cannot be read
};

/// Shows `each` every entry of `folder` but "." and "..", in the order the file system
/// lists them. A folder that cannot be listed shows nothing; a listing that fails part-way
/// ends there.
void list_folder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each);

}  // namespace varnick::platform
