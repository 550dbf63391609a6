#pragma once
// Folders held open for a whole run or restore, and the files reached from them. Each
// part below a held folder is opened from the handle of the part above it and never
// through a link, and what was opened is checked by its handle, not by its name: a name
// swapped for a link while a run works cannot lead a write out of the folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick::platform {

/// Thrown where a part of the way below a held folder is a link (on Windows any reparse
/// point: a symbolic link or a junction); nothing was opened through it.
class LinkMet : public std::runtime_error {
public:
    explicit LinkMet(const fs::path& link);
    const fs::path& link() const { return link_; }

private:
    fs::path link_;
};

class HeldFolder;

/// A file's new contents written beside it and flushed, waiting to be named and renamed
/// over it (HeldFolder::stage): a replacement but for its last steps, done ahead on any
/// thread. Where the system can, the file has no name until then, and its folder is as it
/// was. Removed when destroyed, unless it was committed; a hidden name a kill leaves
/// behind is cleared by the next run (remove_leftover_temp).
class StagedFile {
public:
    StagedFile();
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;

    /// The file it replaces.
    const fs::path& path() const;
    /// Names it and renames it over its file, if that still holds what `unchanged` says
    /// (FileChanged else), as the last steps of HeldFolder::replace; the folder's flush is
    /// left to `later` when given. False where this system cannot name it after all:
    /// nothing was done, and the caller replaces the file its own way.
    bool commit(const AsRead& unchanged, FolderSyncs* later);

private:
    friend class HeldFolder;
    struct Parts;  ///< each system's own
    explicit StagedFile(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

/// A file's bytes written and flushed with no name yet (HeldFolder::prepare), to be linked
/// into a folder under a name that must be free: HeldFolder::create_new done ahead, on
/// any thread, with no folder changed until the link. Removed unless it was linked.
class PreparedFile {
public:
    PreparedFile();
    ~PreparedFile();
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;

    enum class Linked { yes, taken, unsupported };
    /// Gives it the name `name` in `folder`, which is on the disk it was prepared on:
    /// `taken` when the name is there (no link followed), `unsupported` where this system
    /// cannot name it after all; nothing done then. The folder's entry is left to flush
    /// (HeldFolder::flush) before anything relies on it. Throws, naming `path`, on failure.
    Linked link_into(const HeldFolder& folder, const NativeString& name, const fs::path& path);

private:
    friend class HeldFolder;
    struct Parts;  ///< each system's own
    explicit PreparedFile(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

/// An open folder. The folder itself is the one its path names when it is opened, links
/// on the way to it followed (the folder the user chose); below it no link is followed.
/// On Windows the folder cannot be renamed or removed while it is held.
class HeldFolder {
public:
    /// Throws std::system_error naming the folder when it cannot be opened.
    explicit HeldFolder(const fs::path& folder);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const fs::path& path() const { return path_; }

    /// The folder `relative` below this one (its parts joined; empty or "." for this one
    /// again), reached part by part: LinkMet at the first link, std::system_error when a
    /// part is missing or no folder.
    HeldFolder below(const fs::path& relative) const;

    /// Removes the entry `name` directly in this folder when it is a leftover, as
    /// remove_leftover_temp() says; true when it was removed.
    bool remove_leftover(const NativeString& name, fs::file_time_type before) const noexcept;

    // The file `name` directly in this folder, never through a link (LinkMet when `name`
    // is one; on Windows the folder cannot be renamed meanwhile, and `name` is checked).
    /// Reads it whole, with its stamp, as read_file_into.
    void read(const NativeString& name, Bytes& out, FileStamp& stamp) const;
    /// Replaces it as replace_file_like does, with the permissions and times of `like`,
    /// if it still holds what `unchanged` says right before the rename (FileChanged else).
    void replace_like(const NativeString& name, const void* data, std::size_t size, const fs::path& like,
                      const AsRead& unchanged) const;
    /// Replaces it as replace_file does (its own permissions and owner, a new time), if it
    /// still holds what `unchanged` says right before the rename (FileChanged else); the
    /// folder's flush is left to `later` when given.
    void replace(const NativeString& name, const void* data, std::size_t size, const AsRead& unchanged,
                 FolderSyncs* later) const;
    /// All of replace() but its last steps: the new contents written beside it and flushed,
    /// with no name where the system can; throws as replace() does before its rename. Where
    /// it would need a name at once (a hidden one, which changes the folder now), only with
    /// `name_now`: nothing else. Any thread may stage files in a folder at once.
    std::optional<StagedFile> stage(const NativeString& name, const void* data, std::size_t size,
                                    bool name_now) const;
    /// FileChanged when it no longer holds what `unchanged` says (a link there included).
    void check(const NativeString& name, const AsRead& unchanged) const;
    /// As replace_like, with the permissions, times and (where this process may set it)
    /// owner `look` gives; returns the look the file has after the rename, which differs
    /// where the file system cannot hold it (FAT's 2-second times, a disk mounted with one
    /// mode for every file).
    FileLook replace_as(const NativeString& name, const void* data, std::size_t size, const FileLook& look,
                        const AsRead& unchanged) const;
    /// Removes it, if it still holds what `unchanged` says (FileChanged else); false when
    /// there was none.
    bool remove(const NativeString& name, const AsRead& unchanged) const;
    /// Writes a new file `name` with the permissions and times of `like`, as create_new_file
    /// does: false, with nothing written, when the name is taken.
    bool create_new(const NativeString& name, const void* data, std::size_t size, const fs::path& like) const;
    /// The `size` bytes at `data` in an unnamed file on this folder's disk, with the
    /// permissions and times of `like`, whole and flushed, for PreparedFile::link_into;
    /// nothing where the system has no unnamed files. Throws, naming `like`, on failure.
    /// Any thread may prepare files at once.
    std::optional<PreparedFile> prepare(const void* data, std::size_t size, const fs::path& like) const;
    /// Flushes this folder's entries (the names made in it) to disk; false on failure.
    bool flush() const noexcept;
    /// Makes the folder `name` in this one (its entry flushed) unless it is there, and
    /// holds it.
    /// Given `made`, the new entry is not flushed: `made` says whether the folder was made,
    /// and the caller flushes this folder (flush()) before relying on it.
    HeldFolder make_below(const NativeString& name, bool* made = nullptr) const;
    /// Sets this folder's own modification time; false on failure.
    bool set_time(std::int64_t time) const noexcept;

    /// Takes over an open handle, closed with this (for the system's own code).
    static HeldFolder adopt(fs::path path, std::intptr_t handle);

private:
    HeldFolder(fs::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    friend class HeldFile;
    friend class PreparedFile;

    fs::path path_;
    std::intptr_t handle_;  ///< a descriptor, or on Windows a HANDLE
};

/// A regular file directly in a held folder, opened for appending (and reading); the name
/// itself must not be a link. Anything but a regular file (a folder, a FIFO with or
/// without a reader, a device) is refused when it is opened, never waited for.
class HeldFile {
public:
    /// The file `name` in `folder`: nothing when there is none; with `create`, made new
    /// (std::errc::file_exists when it is there); with `read`, open for reading too. Throws LinkMet at a link,
    /// std::system_error naming the file otherwise.
    static std::optional<HeldFile> open(const HeldFolder& folder, const NativeString& name, bool create,
                                        bool read = true);
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const fs::path& path() const { return path_; }
    /// The stamp of the file this handle has open, whatever its name names now.
    FileStamp stamp() const;
    /// Everything the file holds, from its first byte.
    Bytes read_all() const;
    /// Cuts the file to its first `size` bytes and flushes it.
    void cut(std::uint64_t size);
    /// Appends all of `data` at the end; throws on a short or failed write.
    void append(std::string_view data);
    /// Puts what was written on the disk.
    void flush();

private:
    HeldFile(fs::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}

    fs::path path_;
    std::intptr_t handle_;
};

}  // namespace varnick::platform
