#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files.hpp"
#include "platform/files_detail.hpp"
#include "platform/held_folder.hpp"
#include "platform/native_path.hpp"

namespace varnick::platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + display(path) + "'");
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }
    /// Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    /// Closes now and reports the result, so that a failed close is not lost.
    int close() {
        if (fd_ < 0) return 0;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

void write_all(int fd, const unsigned char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

FileStamp stamp_of(const struct stat& st) {
    return {{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::uint32_t>(st.st_nlink)};
}

// Opens `path` for reading without waiting on a FIFO or device and refuses anything but
// a regular file.
Fd open_regular(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) fail(errno, "cannot open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(errno, "cannot read", path);
    if (S_ISDIR(st.st_mode)) fail(EISDIR, "cannot read", path);
    if (!S_ISREG(st.st_mode)) fail(EINVAL, kNotRegular, path);
    return fd;
}

// Throws FileChanged when `path` no longer has the stamp `unchanged` (or the bytes `bytes`).
void check_unchanged(const fs::path& path, const fs::path& target, const FileStamp* unchanged,
                     const Bytes* bytes = nullptr) {
    if (unchanged) check_as_read(path, target, AsRead{*unchanged, bytes});
}

}  // namespace

void read_whole_file(const fs::path& path, Bytes& out, FileStamp* stamp) {
    // O_NONBLOCK keeps a FIFO that carries a kit's name from hanging the run.
    Fd fd = open_regular(path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(errno, "cannot read", path);
    if (stamp) *stamp = stamp_of(st);

    read_to_end(out, static_cast<std::size_t>(st.st_size), [&](unsigned char* buffer, std::size_t room) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, room);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) fail(errno, "cannot read", path);
        }
    });
}

namespace {

std::string folder_of(const fs::path& target) {
    const fs::path folder = target.parent_path();
    return folder.empty() ? std::string(".") : folder.native();
}

// The new contents on their way in: an unnamed file (O_TMPFILE) that gets a name only
// once its bytes are on disk, or where the file system cannot do that, a named one. The
// name, once there is one, is removed again unless the file was renamed over its target.
class TempFile {
public:
    /// An unnamed file in `folder`; not valid() where the system cannot make one.
    static TempFile unnamed(const std::string& folder) {
#ifdef O_TMPFILE
        return TempFile(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600), {});
#else
        (void)folder;
        return TempFile(-1, {});
#endif
    }
    /// The same in the folder open as `dir`, whose names it then takes and gives.
    static TempFile unnamed_in(int dir) {
#ifdef O_TMPFILE
        return TempFile(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600), {}, dir);
#else
        return TempFile(-1, {}, dir);
#endif
    }

    /// A new hidden file in `folder` of the form is_temp_name() takes.
    static TempFile named(const std::string& folder, const fs::path& path) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = folder + "/" + temp_name_candidate();
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) return TempFile(fd, std::move(name));
            if (errno != EEXIST) break;
        }
        fail(errno, "cannot create a temporary file beside", path);
    }
    /// The same in the folder open as `dir`.
    static TempFile named_in(int dir, const fs::path& path) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temp_name_candidate();
            const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) return TempFile(fd, std::move(name), dir);
            if (errno != EEXIST) break;
        }
        fail(errno, "cannot create a temporary file beside", path);
    }

    ~TempFile() {
        if (name_.empty()) return;
        if (dir_ == AT_FDCWD) {
            ::unlink(name_.c_str());
        } else {
            ::unlinkat(dir_, name_.c_str(), 0);
        }
    }
    TempFile(TempFile&& other) noexcept : fd_(std::move(other.fd_)), name_(std::move(other.name_)), dir_(other.dir_) {
        other.name_.clear();
    }
    TempFile& operator=(TempFile&&) = delete;

    bool valid() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }

    /// Gives the unnamed file a name in `folder`; false where this system cannot link an
    /// unnamed file (no /proc and no right to link by descriptor).
    bool give_name(const std::string& folder, const fs::path& path) {
        if (!name_.empty()) return true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = (dir_ == AT_FDCWD ? folder + "/" : std::string()) + temp_name_candidate();
            if (::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = std::move(name);
                return true;
            }
            if (errno == ENOENT || errno == EPERM || errno == EACCES || errno == EOPNOTSUPP) return false;
            if (errno != EEXIST) fail(errno, "cannot name the temporary file beside", path);
        }
        fail(EEXIST, "cannot name the temporary file beside", path);
    }

    enum class Linked { yes, exists, unsupported };
    /// Gives the file the name `target`, which must not exist: `exists` when it does,
    /// `unsupported` where this system cannot link an unnamed file. A named temporary
    /// file keeps its own name too, and loses it when this is destroyed.
    Linked link_to(const std::string& target, const fs::path& path) {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return Linked::yes;
            if (errno == EEXIST) return Linked::exists;
            if (errno == ENOENT || errno == EPERM || errno == EACCES || errno == EOPNOTSUPP) return Linked::unsupported;
            fail(errno, "cannot write", path);
        }
        if (::link(name_.c_str(), target.c_str()) == 0) return Linked::yes;
        if (errno == EEXIST) return Linked::exists;
        fail(errno, "cannot write", path);
    }

    /// Closes the file and renames it over `target`, unless `target` no longer has the
    /// stamp `unchanged` (or the bytes `as_read`); after the rename nothing is removed.
    void rename_over(const fs::path& target, const fs::path& path, const FileStamp* unchanged,
                     const Bytes* as_read) {
        if (fd_.close() != 0) fail(errno, "cannot write", path);
        check_unchanged(path, target, unchanged, as_read);
        if (::rename(name_.c_str(), target.c_str()) != 0) fail(errno, "cannot replace", path);
        name_.clear();
    }

    /// Closes the file, named in the folder it was made in (unnamed_in or named_in), and
    /// renames it over `target` there, which must not be a link then: checked by check_in.
    template <typename Check>
    void rename_in(const std::string& target, const fs::path& path, Check check_in) {
        if (fd_.close() != 0) fail(errno, "cannot write", path);
        check_in();
        if (::renameat(dir_, name_.c_str(), dir_, target.c_str()) != 0) fail(errno, "cannot replace", path);
        name_.clear();
    }

    /// Gives this named file (made with named_in) the name `target` in its folder too, if
    /// that is free: false when it is taken.
    bool link_in(const std::string& target, const fs::path& path) {
        if (::linkat(dir_, name_.c_str(), dir_, target.c_str(), 0) == 0) return true;
        if (errno == EEXIST) return false;
        fail(errno, "cannot write", path);
    }

private:
    TempFile(int fd, std::string name, int dir = AT_FDCWD) : fd_(fd), name_(std::move(name)), dir_(dir) {}
    Fd fd_;
    std::string name_;
    int dir_;  ///< AT_FDCWD: names are paths; else the folder they are in
};

// Writes `data` into `temp` with the original's owner and permission bits (and, with
// `keep_times`, its access and modification times) and flushes it.
void fill(TempFile& temp, const unsigned char* data, std::size_t size, const struct stat& original,
          const fs::path& path, bool keep_times = false) {
    write_all(temp.fd(), data, size, path);
    // Keep the owner where we may (a run as root over a user's kits); only root can.
    if (::geteuid() == 0) (void)!::fchown(temp.fd(), original.st_uid, original.st_gid);
    if (::fchmod(temp.fd(), original.st_mode & 07777) != 0) fail(errno, "cannot set the permissions of", path);
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (keep_times && ::futimens(temp.fd(), times) != 0) fail(errno, "cannot set the time of", path);
    if (::fsync(temp.fd()) != 0) fail(errno, "cannot flush", path);
}

}  // namespace

void flush_folder(const NativeString& folder) noexcept {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

namespace {

// replace_file, with the permissions and times of `like` when it is given.
void replace_with(const fs::path& path, const void* data, std::size_t size, const fs::path* like, FolderSyncs* later,
                  const FileStamp* unchanged, const Bytes* as_read = nullptr) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::canonical(path, ec);
        if (ec) fail(ec.value(), "cannot follow the link", path);
    }

    // Opening for writing (without truncating) tells a read-only or denied file apart
    // before anything is written.
    struct stat st {};
    {
        Fd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
        if (probe.get() < 0) fail(errno, "cannot open for writing", path);
        if (::fstat(probe.get(), &st) != 0) fail(errno, "cannot open for writing", path);
        if (!S_ISREG(st.st_mode)) fail(EINVAL, kNotRegular, path);
    }
    if (like && ::stat(like->c_str(), &st) != 0) fail(errno, "cannot read", *like);
    const bool keep_times = like != nullptr;

    const std::string folder = folder_of(target);
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool done = false;
    if (TempFile temp = TempFile::unnamed(folder); temp.valid()) {
        fill(temp, bytes, size, st, path, keep_times);
        // Named only now, its bytes on disk: a kill leaves a name behind only between here
        // and the rename.
        if (temp.give_name(folder, path)) {
            temp.rename_over(target, path, unchanged, as_read);
            done = true;
        }
    }
    if (!done) {
        TempFile temp = TempFile::named(folder, path);
        fill(temp, bytes, size, st, path, keep_times);
        temp.rename_over(target, path, unchanged, as_read);
    }
    // Make the rename itself durable; the file is already whole either way.
    if (later) {
        later->add(folder);
    } else {
        flush_folder(folder);
    }
}

}  // namespace

void replace_file(const fs::path& path, const void* data, std::size_t size, FolderSyncs* later,
                  const FileStamp* unchanged, const Bytes* as_read) {
    replace_with(path, data, size, nullptr, later, unchanged, as_read);
}

void replace_file_like(const fs::path& path, const void* data, std::size_t size, const fs::path& like,
                       const FileStamp* unchanged) {
    replace_with(path, data, size, &like, nullptr, unchanged);
}

namespace {

// Opens `name` in `dir` for reading, not through a link, and refuses anything but a
// regular file; its stat in `st`.
Fd open_regular_in(int dir, const NativeString& name, const fs::path& path, struct stat& st) {
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP && ::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
            throw LinkMet(path);
        fail(error, "cannot open", path);
    }
    if (::fstat(fd.get(), &st) != 0) fail(errno, "cannot read", path);
    if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, kNotRegular, path);
    return fd;
}

std::size_t read_some(int fd, unsigned char* buffer, std::size_t room, const fs::path& path) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, room);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fail(errno, "cannot read", path);
    }
}

}  // namespace

void read_in(int dir, const NativeString& name, const fs::path& path, Bytes& out, FileStamp& stamp) {
    struct stat st {};
    Fd fd = open_regular_in(dir, name, path, st);
    stamp = stamp_of(st);
    read_to_end(out, static_cast<std::size_t>(st.st_size),
                [&](unsigned char* buffer, std::size_t room) { return read_some(fd.get(), buffer, room, path); });
}

void check_as_read_in(int dir, const NativeString& name, const fs::path& path, const AsRead& read) {
    bool same = false;
    try {
        struct stat st {};
        Fd fd = open_regular_in(dir, name, path, st);
        same = stamp_of(st) == read.stamp &&
               (!read.bytes ||
                holds_bytes([&](unsigned char* piece, std::size_t room) { return read_some(fd.get(), piece, room, path); },
                            *read.bytes));
    } catch (const std::exception&) {
        same = false;  // gone, or a link now: not what was read
    }
    if (!same) throw FileChanged(path);
}

namespace {

// The probe before anything is written: opening for writing (without truncating) tells a
// read-only or denied file apart; a link is refused. The file's stat in `there`.
void probe_for_writing(int dir, const NativeString& name, const fs::path& path, struct stat& there) {
    Fd probe(::openat(dir, name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (probe.get() < 0 && errno == ELOOP) throw LinkMet(path);
    if (probe.get() < 0) fail(errno, "cannot open for writing", path);
    if (::fstat(probe.get(), &there) != 0) fail(errno, "cannot open for writing", path);
    if (!S_ISREG(there.st_mode)) fail(EINVAL, kNotRegular, path);
}

// The new contents of `name` in `dir`, whole and flushed, with the owner, permission bits
// and times of `st`: in an unnamed file where the system has them (which changes nothing
// in the folder until it is named), else, with `name_now`, in a hidden named one; nothing
// where it would need a name and `name_now` is not set.
std::optional<TempFile> staged_in(int dir, const fs::path& path, const void* data, std::size_t size,
                                  const struct stat& st, bool keep_times, bool name_now) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (TempFile temp = TempFile::unnamed_in(dir); temp.valid()) {
        fill(temp, bytes, size, st, path, keep_times);
        return std::optional<TempFile>(std::move(temp));
    }
    if (!name_now) return std::nullopt;
    TempFile temp = TempFile::named_in(dir, path);
    fill(temp, bytes, size, st, path, keep_times);
    return std::optional<TempFile>(std::move(temp));
}

// Names `temp`, staged for `name` in `dir`, and renames it over `name` if the file still
// holds what `unchanged` says (FileChanged else); false where this system cannot name an
// unnamed file, nothing done. The folder's flush is left to `later` if given.
bool commit_in(int dir, TempFile& temp, const NativeString& name, const fs::path& path, const AsRead& unchanged,
               FolderSyncs* later) {
    // Named only now, its bytes on disk: a kill leaves a name behind only between here and
    // the rename, and the next run clears it.
    if (!temp.give_name({}, path)) return false;
    temp.rename_in(name, path, [&] { check_as_read_in(dir, name, path, unchanged); });
    // The rename itself on disk; the file is whole either way.
    if (later) {
        later->add(path.parent_path().native());
    } else {
        ::fsync(dir);
    }
    return true;
}

// replace_in, with the owner, permission bits and times of `like`, or (none) the file's
// own owner and permission bits and a new time; the folder's flush left to `later` if given.
void replace_in_like(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                     const struct stat* like, const AsRead& unchanged, FolderSyncs* later = nullptr) {
    struct stat there {};
    probe_for_writing(dir, name, path, there);
    const struct stat& st = like ? *like : there;
    std::optional<TempFile> temp = staged_in(dir, path, data, size, st, like != nullptr, true);
    if (commit_in(dir, *temp, name, path, unchanged, later)) return;
    // No name for an unnamed file here: a named one instead.
    temp.reset();
    temp.emplace(TempFile::named_in(dir, path));
    fill(*temp, static_cast<const unsigned char*>(data), size, st, path, like != nullptr);
    commit_in(dir, *temp, name, path, unchanged, later);
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct timespec timespec_of(std::int64_t ns) {
    std::int64_t sec = ns / 1000000000, rest = ns % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --sec;
    }
    return {static_cast<time_t>(sec), static_cast<long>(rest)};
}

FileLook look_of_stat(const struct stat& st) {
    FileLook look;
    look.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    look.owner = st.st_uid;
    look.group = st.st_gid;
    look.accessed = nanoseconds(st.st_atim);
    look.modified = nanoseconds(st.st_mtim);
    return look;
}

}  // namespace

void replace_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                const fs::path& like, const AsRead& unchanged) {
    struct stat st {};
    if (::stat(like.c_str(), &st) != 0) fail(errno, "cannot read", like);
    replace_in_like(dir, name, path, data, size, &st, unchanged);
}

void replace_own_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                    const AsRead& unchanged, FolderSyncs* later) {
    replace_in_like(dir, name, path, data, size, nullptr, unchanged, later);
}

FileLook replace_as_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                       const FileLook& look, const AsRead& unchanged) {
    struct stat st {};
    st.st_mode = static_cast<mode_t>(look.mode & 0777);
    // An owner this process may not give stays its own (fill() gives one only as root).
    st.st_uid = look.owner >= 0 ? static_cast<uid_t>(look.owner) : ::geteuid();
    st.st_gid = look.group >= 0 ? static_cast<gid_t>(look.group) : ::getegid();
    st.st_atim = timespec_of(look.accessed);
    st.st_mtim = timespec_of(look.modified);
    replace_in_like(dir, name, path, data, size, &st, unchanged);
    struct stat now {};
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) fail(errno, "cannot read", path);
    return look_of_stat(now);
}

bool look_of(const fs::path& file, FileLook& look) noexcept {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return false;
    look = look_of_stat(st);
    return true;
}

bool may_set_owner(const FileLook& look) noexcept {
    return ::geteuid() == 0 || (look.owner == static_cast<std::int64_t>(::geteuid()) &&
                                look.group == static_cast<std::int64_t>(::getegid()));
}

bool create_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
               const fs::path& like) {
    struct stat original {};
    if (::stat(like.c_str(), &original) != 0) fail(errno, "cannot read", like);
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::string self_prefix = "/proc/self/fd/";
    // Unnamed until whole, then linked in: linking never replaces a file, nor follows a
    // link in its place.
    if (TempFile temp = TempFile::unnamed_in(dir); temp.valid()) {
        fill(temp, bytes, size, original, path, true);
        const std::string self = self_prefix + std::to_string(temp.fd());
        if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::fsync(dir);
            return true;
        }
        if (errno == EEXIST) return false;
        if (errno != ENOENT && errno != EPERM && errno != EACCES && errno != EOPNOTSUPP) fail(errno, "cannot write", path);
    }
    TempFile temp = TempFile::named_in(dir, path);
    fill(temp, bytes, size, original, path, true);
    if (!temp.link_in(name, path)) return false;
    ::fsync(dir);
    return true;
}

bool make_folder_in(int dir, const NativeString& name, const fs::path& path, bool flush) {
    if (::mkdirat(dir, name.c_str(), 0777) == 0) {
        if (flush) ::fsync(dir);
        return true;
    }
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) throw LinkMet(path);
        if (S_ISDIR(st.st_mode)) return false;
    }
    fail(error == EEXIST ? ENOTDIR : error, kCannotMakeFolder, path);
}

bool remove_in(int dir, const NativeString& name, const fs::path& path, const AsRead& unchanged) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        fail(errno, "cannot remove", path);
    }
    if (S_ISLNK(st.st_mode)) throw LinkMet(path);
    check_as_read_in(dir, name, path, unchanged);
    if (::unlinkat(dir, name.c_str(), 0) != 0) {
        if (errno == ENOENT) return false;
        fail(errno, "cannot remove", path);
    }
    ::fsync(dir);
    return true;
}

bool remove_file(const fs::path& path, const FileStamp* unchanged) {
    if (unchanged && ::access(path.c_str(), F_OK) == 0) check_unchanged(path, path, unchanged);
    if (::unlink(path.c_str()) == 0) {
        flush_folder(folder_of(path));
        return true;
    }
    if (errno == ENOENT) return false;
    fail(errno, "cannot remove", path);
}

bool folder_time(const fs::path& folder, std::int64_t& time) noexcept {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool set_folder_time(const fs::path& folder, std::int64_t time) noexcept {
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time / 1000000000), static_cast<long>(time % 1000000000)}};
    return ::utimensat(AT_FDCWD, folder.c_str(), times, 0) == 0;
}

namespace {

// create_new_file, with the owner, permission bits and (with `keep_times`) times of `original`.
bool create_like(const fs::path& path, const void* data, std::size_t size, const struct stat& original,
                 bool keep_times) {
    if (::access(path.c_str(), F_OK) == 0) return false;
    const std::string folder = folder_of(path);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Unnamed until whole: a kill leaves nothing, and linking never replaces a file.
    TempFile::Linked linked = TempFile::Linked::unsupported;
    if (TempFile temp = TempFile::unnamed(folder); temp.valid()) {
        fill(temp, bytes, size, original, path, keep_times);
        linked = temp.link_to(path.native(), path);
    }
    if (linked == TempFile::Linked::unsupported) {
        TempFile temp = TempFile::named(folder, path);
        fill(temp, bytes, size, original, path, keep_times);
        linked = temp.link_to(path.native(), path);
    }
    if (linked == TempFile::Linked::exists) return false;
    flush_folder(folder);
    return true;
}

}  // namespace

bool create_new_file(const fs::path& path, const void* data, std::size_t size, const fs::path& like) {
    struct stat original {};
    if (::stat(like.c_str(), &original) != 0) fail(errno, "cannot read", like);
    return create_like(path, data, size, original, true);
}

bool create_new_file(const fs::path& path, const void* data, std::size_t size) {
    struct stat own {};
    own.st_mode = 0644;
    own.st_uid = ::geteuid();
    own.st_gid = ::getegid();
    return create_like(path, data, size, own, false);
}

fs::path real_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(fs::path(normal_folder(folder)), ec);
    return ec ? normal_folder(folder) : real;
}

fs::path real_path(const fs::path& path) {
    std::error_code ec;
    fs::path at = fs::absolute(path, ec);
    if (ec) return {};
    // The last part's own links first: weakly_canonical keeps a dangling one as it is.
    for (int hops = 0; fs::is_symlink(at, ec); ++hops) {
        const fs::path target = fs::read_symlink(at, ec);
        if (ec || hops == 40) return {};
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    fs::path real = fs::weakly_canonical(at, ec);
    return ec ? fs::path() : real;
}

FolderLock::FolderLock(const fs::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) {
    if (fd_ < 0) fail(errno, "cannot open the folder", folder);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        if (error == EWOULDBLOCK) throw FolderInUse(folder);
        fail(error, "cannot lock the folder", folder);
    }
}

FolderLock::~FolderLock() { ::close(fd_); }

InFile::InFile(const fs::path& path) : path_(path), fd_(-1) { fd_ = open_regular(path).release(); }

InFile::~InFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t InFile::read(void* buffer, std::size_t room) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, room);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fail(errno, "cannot read", path_);
    }
}

fs::path program_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

void make_folders(const fs::path& folder) {
    fs::path at;
    for (const fs::path& part : folder) {
        at /= part;
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) fail(errno, kCannotMakeFolder, folder);
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail(ENOTDIR, kCannotMakeFolder, folder);
        flush_folder(folder_of(at));
    }
}

bool make_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0777) == 0) {
        flush_folder(folder_of(folder));
        return true;
    }
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    fail(error == EEXIST ? ENOTDIR : error, kCannotMakeFolder, folder);
}

void sync_folder(const fs::path& folder) noexcept { flush_folder(folder.native()); }

bool is_link(const fs::path& path) noexcept {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void cut_file(const fs::path& path, std::uint64_t size) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) fail(errno, "cannot open", path);
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) fail(errno, "cannot write", path);
    if (::fdatasync(fd.get()) != 0) fail(errno, "cannot flush", path);
    if (fd.close() != 0) fail(errno, "cannot write", path);
}

bool is_within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer), ec);
    const fs::path below = a.lexically_relative(b);
    return !below.empty() && *below.begin() != "..";
}

AppendFile::AppendFile(const fs::path& path, bool follow_links)
    : path_(path),
      fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW),
                 0666)) {
    // A FIFO without a reader fails the open (ENXIO) rather than blocking it.
    if (fd_ < 0 && errno == ENXIO) fail(EINVAL, kNotRegular, path);
    if (fd_ < 0) fail(errno, "cannot open", path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd_);
        fail(S_ISREG(st.st_mode) ? error : EINVAL, kNotRegular, path);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

AppendFile::~AppendFile() { ::close(fd_); }

void AppendFile::write(std::string_view data) {
    write_all(fd_, reinterpret_cast<const unsigned char*>(data.data()), data.size(), path_);
}

void AppendFile::flush() {
    if (::fdatasync(fd_) != 0) fail(errno, "cannot flush", path_);
}

FileId file_id(const fs::path& path) noexcept { return file_stamp(path).id; }

FileStamp stamp_of_open(std::intptr_t handle) noexcept {
    struct stat st {};
    if (::fstat(static_cast<int>(handle), &st) != 0) return {};
    return stamp_of(st);
}

FileStamp file_stamp(const fs::path& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stamp_of(st);
}

bool is_regular_file(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool remove_leftover_temp(const fs::path& path, fs::file_time_type before) noexcept {
    try {
        if (!is_temp_name(path.filename().native())) return false;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec)) || ec) return false;
        const fs::file_time_type changed = fs::last_write_time(path, ec);
        if (ec || changed >= before) return false;
        return fs::remove(path, ec) && !ec;
    } catch (...) {
        return false;  // out of memory for a path: left for a later run
    }
}

PathKind path_kind(const fs::path& path) noexcept {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return PathKind::missing;
    return fs::is_directory(status) ? PathKind::folder : PathKind::other;
}

void list_folder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        std::error_code kind_ec;
        const bool is_folder = it->is_directory(kind_ec) && !kind_ec;
        each(FolderEntry{it->path().filename().native(), is_folder});
    }
}

struct StagedFile::Parts {
    Fd folder;  ///< its own descriptor of the folder, which outlives the handle it came from
    TempFile temp;
    NativeString name;
    fs::path path;
};

StagedFile::StagedFile() = default;
StagedFile::StagedFile(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
StagedFile::~StagedFile() = default;
StagedFile::StagedFile(StagedFile&& other) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept = default;

const fs::path& StagedFile::path() const { return parts_->path; }

bool StagedFile::commit(const AsRead& unchanged, FolderSyncs* later) {
    Parts& parts = *parts_;
    if (!commit_in(parts.folder.get(), parts.temp, parts.name, parts.path, unchanged, later)) return false;
    parts_.reset();
    return true;
}

std::optional<StagedFile> HeldFolder::stage(const NativeString& name, const void* data, std::size_t size,
                                            bool name_now) const {
    const fs::path path = join(path_, name);
    struct stat there {};
    probe_for_writing(static_cast<int>(handle_), name, path, there);
    Fd folder(::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0));
    if (folder.get() < 0) fail(errno, "cannot open the folder", path_);
    std::optional<TempFile> temp = staged_in(folder.get(), path, data, size, there, false, name_now);
    if (!temp) return std::nullopt;
    return StagedFile(std::unique_ptr<StagedFile::Parts>(
        new StagedFile::Parts{std::move(folder), std::move(*temp), name, path}));
}

struct PreparedFile::Parts {
    TempFile temp;  ///< unnamed
    fs::path like;
};

PreparedFile::PreparedFile() = default;
PreparedFile::PreparedFile(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
PreparedFile::~PreparedFile() = default;
PreparedFile::PreparedFile(PreparedFile&& other) noexcept = default;
PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept = default;

PreparedFile::Linked PreparedFile::link_into(const HeldFolder& folder, const NativeString& name,
                                             const fs::path& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(parts_->temp.fd());
    // Linking never replaces a file, nor follows a link in its place.
    if (::linkat(AT_FDCWD, self.c_str(), static_cast<int>(folder.handle_), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        parts_.reset();
        return Linked::yes;
    }
    if (errno == EEXIST) return Linked::taken;
    if (errno == ENOENT || errno == EPERM || errno == EACCES || errno == EOPNOTSUPP) return Linked::unsupported;
    fail(errno, "cannot write", path);
}

std::optional<PreparedFile> HeldFolder::prepare(const void* data, std::size_t size, const fs::path& like) const {
    struct stat original {};
    if (::stat(like.c_str(), &original) != 0) fail(errno, "cannot read", like);
    TempFile temp = TempFile::unnamed_in(static_cast<int>(handle_));
    if (!temp.valid()) return std::nullopt;
    fill(temp, static_cast<const unsigned char*>(data), size, original, like, true);
    return PreparedFile(std::unique_ptr<PreparedFile::Parts>(new PreparedFile::Parts{std::move(temp), like}));
}

bool HeldFolder::flush() const noexcept { return ::fsync(static_cast<int>(handle_)) == 0; }

}  // namespace varnick::platform
