/*
 * Keeps a folder or file open as a descriptor and works through that, so a rename of the path in
 * between does not lead the work elsewhere. HeldFolder steps down one part at a time with openat,
 * refusing links, and hands its descriptor, a name and the joined path to helpers that read,
 * check, replace or remove files. HeldFile::open starts from a held folder and returns an object
 * with a descriptor of its own for reading, cutting and appending. Both classes own their
 * descriptor, can be moved, and mark an empty one with -1.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/files_detail.hpp"
#include "platform/held_folder.hpp"

namespace varnick::platform {
namespace {

[[noreturn]] void fail(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + display(path) + "'");
}

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// True when `name` in the folder `dir` is itself a link.
bool is_link_at(int dir, const char* name) {
    // A failed fstatat counts as no link. It may also overwrite errno, so callers save the error
    // they came with first.
    struct stat st {};
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// A link as the last part of `folder` is followed here, as O_NOFOLLOW is not given; below()
// refuses links from this folder downwards.
HeldFolder::HeldFolder(const fs::path& folder)
    : path_(folder), handle_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (handle_ < 0) fail(errno, "cannot open the folder", folder);
}

HeldFolder::~HeldFolder() {
    if (handle_ >= 0) ::close(fd_of(handle_));
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(fd_of(handle_));
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

HeldFolder HeldFolder::below(const fs::path& relative) const {
    fs::path at = path_;
    // Opening "." gives a second descriptor for the same folder, so the walk can close what it
    // leaves behind without touching this object. An empty `relative` returns just that.
    int dir = ::openat(fd_of(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fail(errno, "cannot open the folder", path_);
    HeldFolder held(at, dir);
    // From /x, "a/./b" opens a in /x, skips ".", then opens b in a, while `at` grows from /x to
    // /x/a and /x/a/b.
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        at = join(at, part.native());
        // No link is followed, whichever part it is; '..' cannot lead out either.
        if (part == "..") fail(EINVAL, "cannot open the folder", at);
        const int next = ::openat(fd_of(held.handle_), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            // Systems differ in the code they give for a link met with O_NOFOLLOW and O_DIRECTORY
            // together, and ENOTDIR also stands for a plain file, so the name is looked at again
            // to tell them apart.
            if ((error == ELOOP || error == ENOTDIR) && is_link_at(fd_of(held.handle_), part.c_str())) throw LinkMet(at);
            fail(error, "cannot open the folder", at);
        }
        held = HeldFolder(at, next);
    }
    return held;
}

bool HeldFolder::remove_leftover(const NativeString& name, fs::file_time_type before) const noexcept {
    try {
        if (!is_temp_name(name)) return false;
        struct stat st {};
        if (::fstatat(fd_of(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
        // Compared as ages, which needs no conversion between the two clocks.
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        const auto age = std::chrono::system_clock::now() - changed;
        const auto run_age = fs::file_time_type::clock::now() - before;
        // With `before` three minutes ago, a file changed ten minutes ago is older (10 > 3) and
        // goes, while one changed a minute ago stays; a tie stays too.
        if (age <= run_age) return false;
        return ::unlinkat(fd_of(handle_), name.c_str(), 0) == 0;
    } catch (...) {
        return false;  // out of memory for a name: left for a later run
    }
}

HeldFolder HeldFolder::adopt(fs::path path, std::intptr_t handle) { return HeldFolder(std::move(path), handle); }

void HeldFolder::read(const NativeString& name, Bytes& out, FileStamp& stamp) const {
    read_in(fd_of(handle_), name, join(path_, name), out, stamp);
}

void HeldFolder::replace_like(const NativeString& name, const void* data, std::size_t size, const fs::path& like,
                              const AsRead& unchanged) const {
    replace_in(fd_of(handle_), name, join(path_, name), data, size, like, unchanged);
}

void HeldFolder::replace(const NativeString& name, const void* data, std::size_t size, const AsRead& unchanged,
                         FolderSyncs* later) const {
    replace_own_in(fd_of(handle_), name, join(path_, name), data, size, unchanged, later);
}

void HeldFolder::check(const NativeString& name, const AsRead& unchanged) const {
    check_as_read_in(fd_of(handle_), name, join(path_, name), unchanged);
}

FileLook HeldFolder::replace_as(const NativeString& name, const void* data, std::size_t size, const FileLook& look,
                                const AsRead& unchanged) const {
    return replace_as_in(fd_of(handle_), name, join(path_, name), data, size, look, unchanged);
}

bool HeldFolder::remove(const NativeString& name, const AsRead& unchanged) const {
    return remove_in(fd_of(handle_), name, join(path_, name), unchanged);
}

bool HeldFolder::create_new(const NativeString& name, const void* data, std::size_t size, const fs::path& like) const {
    return create_in(fd_of(handle_), name, join(path_, name), data, size, like);
}

HeldFolder HeldFolder::make_below(const NativeString& name, bool* made) const {
    const bool new_one = make_folder_in(fd_of(handle_), name, join(path_, name), made == nullptr);
    // Set before below() runs, so the caller learns of a new folder even when opening it then
    // throws.
    if (made) *made = new_one;
    return below(fs::path(name));
}

bool HeldFolder::set_time(std::int64_t time) const noexcept {
    // `time` is in nanoseconds: 1500000000 becomes 1 second and 500000000 nanoseconds. UTIME_OMIT
    // leaves the access time alone.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time / 1000000000), static_cast<long>(time % 1000000000)}};
    return ::futimens(fd_of(handle_), times) == 0;
}

// An empty result means that the file is missing and `create` was not set. With `create`, O_EXCL
// makes an existing name an error instead of opening it. O_APPEND sends later writes to the end of
// the file, whatever its length is by then.
std::optional<HeldFile> HeldFile::open(const HeldFolder& folder, const NativeString& name, bool create, bool read) {
    const fs::path path = join(folder.path(), name);
    // O_NONBLOCK: a FIFO is refused below, never waited for (one without a reader fails
    // the open for writing alone).
    const int fd = ::openat(fd_of(folder.handle_), name.c_str(),
                            (read ? O_RDWR : O_WRONLY) | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !create) return std::nullopt;
        // A link in its place: refused, whether it was to be followed or made anew.
        if ((error == ELOOP || error == EEXIST) && is_link_at(fd_of(folder.handle_), name.c_str())) {
            throw LinkMet(path);
        }
        if (error == ENXIO) fail(EINVAL, kNotRegular, path);
        fail(error, "cannot open", path);
    }
    // `file` owns the descriptor from here, so the checks below can throw without leaking it.
    HeldFile file(path, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno, "cannot open", path);
    if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, kNotRegular, path);
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was needed just for the open. The other flags, O_APPEND among them, are
    // written back as they were read.
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::optional<HeldFile>(std::move(file));
}

HeldFile::~HeldFile() {
    if (handle_ >= 0) ::close(fd_of(handle_));
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(fd_of(handle_));
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileStamp HeldFile::stamp() const { return stamp_of_open(handle_); }

Bytes HeldFile::read_all() const {
    Bytes out;
    // pread takes its offset from `at` and leaves the file position alone; after a signal (EINTR)
    // the same read is repeated.
    off_t at = 0;
    read_to_end(out, static_cast<std::size_t>(stamp().size), [&](unsigned char* buffer, std::size_t room) {
        for (;;) {
            const ssize_t n = ::pread(fd_of(handle_), buffer, room, at);
            if (n >= 0) {
                at += n;
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) fail(errno, "cannot read", path_);
        }
    });
    return out;
}

void HeldFile::cut(std::uint64_t size) {
    if (::ftruncate(fd_of(handle_), static_cast<off_t>(size)) != 0) fail(errno, "cannot write", path_);
    // Flushed before returning, so that the new length does not wait for a later flush().
    if (::fdatasync(fd_of(handle_)) != 0) fail(errno, "cannot flush", path_);
}

void HeldFile::append(std::string_view data) {
    const char* at = data.data();
    std::size_t left = data.size();
    // write may take less than asked: of 10 bytes with 4 written, the next round sends the 6 left.
    // A throw midway leaves the earlier bytes in the file, and nothing here flushes them.
    while (left > 0) {
        const ssize_t n = ::write(fd_of(handle_), at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write", path_);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

void HeldFile::flush() {
    if (::fdatasync(fd_of(handle_)) != 0) fail(errno, "cannot flush", path_);
}

}  // namespace varnick::platform
