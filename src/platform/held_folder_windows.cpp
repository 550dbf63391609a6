/*
 * Holds a folder open with sharing that forbids its removal or renaming, and then works on files
 * by their joined paths, which keep leading to that folder while the handle lives. Names that are
 * reparse points are refused, either by looking at the path first or by opening the name as it is
 * and checking the handle. Replacing goes through path helpers that receive what the caller read
 * before, while reading and removing stay on one handle from check to end. A staged file is
 * written first and put in place by commit(); preparing a file without a name is reported as
 * unsupported. HeldFile keeps a single file open for reading, cutting and appending.
 */
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/files_detail.hpp"
#include "platform/held_folder.hpp"
#include "platform/windows.hpp"
#include "platform/windows_file_calls.hpp"

namespace varnick::platform {
namespace {

// Error codes here come from Windows, so they go with system_category; an errno value would be
// misread under it.
[[noreturn]] void fail(DWORD error, const std::string& what, const fs::path& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " '" + display(path) + "'");
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t held(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
// CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so the same value marks
// an object that owns nothing, such as one moved from.
const std::intptr_t kNone = held(INVALID_HANDLE_VALUE);

// Folders are shared for reading and writing but not for removal: while one is held it
// can be neither renamed nor removed, so that its path names it until it is let go.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The failure value has every bit set, so a caller must compare against it before testing a single
// attribute bit, or a failure would look like a reparse point.
DWORD attributes_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Opens the folder `path` for listing; `own` set: the name itself is not followed when it
// is a reparse point.
HANDLE open_folder(const fs::path& path, bool own) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. It does not demand
    // one: a plain file opens too, which is why below() looks at the attributes afterwards.
    return CreateFileW(os_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kFolderSharing,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                       nullptr);
}

}  // namespace

// With `own` false, a link given as the starting folder is followed; below() refuses links among
// the parts under it.
HeldFolder::HeldFolder(const fs::path& folder) : path_(folder), handle_(held(open_folder(folder, false))) {
    if (handle_ == kNone) fail(GetLastError(), "cannot open the folder", folder);
}

HeldFolder::~HeldFolder() {
    if (handle_ != kNone) CloseHandle(handle_of(handle_));
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kNone)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNone) CloseHandle(handle_of(handle_));
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

HeldFolder HeldFolder::below(const fs::path& relative) const {
    // The folder is opened a second time, so the result has its own handle and outlives this
    // object. An empty `relative` returns just that.
    HeldFolder at(path_);
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        const fs::path next_path = join(at.path_, part.native());
        if (part == "..") fail(ERROR_INVALID_NAME, "cannot open the folder", next_path);
        // The folder above is held and cannot be renamed meanwhile: the name is looked up
        // in it, and the part itself is opened as it is, a reparse point included.
        const HANDLE next = open_folder(next_path, true);
        if (next == INVALID_HANDLE_VALUE) fail(GetLastError(), "cannot open the folder", next_path);
        // Takes over the handle before the checks, so that a throw from one of them closes it.
        HeldFolder opened(next_path, held(next));
        const DWORD attributes = attributes_of(next);
        if (attributes == INVALID_FILE_ATTRIBUTES) fail(GetLastError(), "cannot open the folder", next_path);
        // Tested before the directory bit: a link to a file lacks that bit and would otherwise be
        // reported as a wrong kind of entry instead of as LinkMet.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) throw LinkMet(next_path);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) fail(ERROR_DIRECTORY, "cannot open the folder", next_path);
        // The folder above is let go here, after the next one is open and checked, so there is no
        // moment in the walk without a held folder.
        at = std::move(opened);
    }
    return at;
}

bool HeldFolder::remove_leftover(const NativeString& name, fs::file_time_type before) const noexcept {
    try {
        if (!is_temp_name(name)) return false;
        const fs::path path = join(path_, name);
        // The checks and the removal below use this one handle, so a file put under the same name
        // meanwhile is not the one removed. DELETE is needed for the removal and
        // FILE_WRITE_ATTRIBUTES for clearing the attributes.
        const HANDLE h = CreateFileW(os_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        HeldFolder closer(path, held(h));  // closes the handle however this ends
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info)) return false;
        if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        // Compared as ages, which needs no conversion between the two clocks.
        FILETIME now_time{};
        GetSystemTimeAsFileTime(&now_time);
        // Joins the two halves of a FILETIME into one count of 100-nanosecond steps: high 1 and
        // low 5 give 4294967296 + 5 = 4294967301.
        auto ticks = [](const FILETIME& t) {
            return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        // The ratio states the 100-nanosecond step, so a difference of 6000000000 is 600 seconds.
        // If `before` lies 180 seconds back, that file is older and goes on to removal; an equal
        // age keeps it.
        const auto age = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks(now_time) -
                                                                                      ticks(info.ftLastWriteTime));
        if (age <= fs::file_time_type::clock::now() - before) return false;
        // A read-only file cannot be marked for removal: its attributes are cleared first.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        (void)SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        // This marks the file; it disappears when its last handle is closed, and `closer` closes
        // this one on return.
        return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    } catch (...) {
        return false;
    }
}

namespace {

// The path of `name` in `folder`, refused when it is a reparse point (the folder is held
// and cannot be renamed meanwhile).
fs::path own_file(const fs::path& folder, const NativeString& name) {
    const fs::path path = join(folder, name);
    const DWORD attributes = GetFileAttributesW(os_path(path).c_str());
    // A name that does not exist, or cannot be queried, passes: callers that make a new file need
    // the path as well. GetFileAttributesW describes the link itself, not its target.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) throw LinkMet(path);
    return path;
}

// Opens `path` itself with `access`, a reparse point included and then refused, and
// anything but a regular file on a disk refused; the handle is what is checked and used.
HeldFolder open_own(const fs::path& path, DWORD access, bool& missing) {
    missing = false;
    // Writing is not shared: the open fails while another handle has write access, and no new
    // writer can get in while this one lives. The content therefore holds still between a check
    // and its use.
    const HANDLE h = CreateFileW(os_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            missing = true;
            // The object returned for a missing file owns nothing, so callers must look at
            // `missing` before using its handle.
            return HeldFolder::adopt(path, held(INVALID_HANDLE_VALUE));
        }
        fail(error, "cannot open", path);
    }
    HeldFolder file = HeldFolder::adopt(path, held(h));  // closes the handle however this ends
    const DWORD attributes = attributes_of(h);
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(GetLastError(), "cannot open", path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) throw LinkMet(path);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(h) != FILE_TYPE_DISK) {
        fail(ERROR_BAD_FILE_TYPE, kNotRegular, path);
    }
    return file;
}

// Reads the whole file open as `h` from its first byte.
void read_through(HANDLE h, const fs::path& path, Bytes& out) {
    read_to_end(out, static_cast<std::size_t>(stamp_of_open(held(h)).size), [&](unsigned char* buffer, std::size_t room) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count. Without the cap, a room of exactly 4 GiB would be cut to
        // 0 and the read would look like the end of the file; with it, 1 GiB is asked for and the
        // rest follows in later calls.
        const DWORD chunk = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
        if (!ReadFile(h, buffer, chunk, &got, nullptr)) fail(GetLastError(), "cannot read", path);
        return static_cast<std::size_t>(got);
    });
}

}  // namespace

HeldFolder HeldFolder::adopt(fs::path path, std::intptr_t handle) { return HeldFolder(std::move(path), handle); }

void HeldFolder::read(const NativeString& name, Bytes& out, FileStamp& stamp) const {
    const fs::path path = join(path_, name);
    bool missing = false;
    const HeldFolder file = open_own(path, GENERIC_READ, missing);
    // A missing file is an error here, whereas remove() answers it with false.
    if (missing) fail(ERROR_FILE_NOT_FOUND, "cannot open", path);
    // Stamp and bytes come from the same handle, so they describe the same file even if the name
    // is given to another one meanwhile.
    stamp = stamp_of_open(file.handle_);
    read_through(handle_of(file.handle_), path, out);
}

void HeldFolder::replace_like(const NativeString& name, const void* data, std::size_t size, const fs::path& like,
                              const AsRead& unchanged) const {
    const fs::path path = own_file(path_, name);
    // Compared before anything is written. The call after it receives the stamp but not the bytes,
    // so a comparison that needs the bytes has to happen here.
    check_as_read(path, path, unchanged);
    replace_file_like(path, data, size, like, &unchanged.stamp);
}

void HeldFolder::replace(const NativeString& name, const void* data, std::size_t size, const AsRead& unchanged,
                         FolderSyncs* later) const {
    const fs::path path = own_file(path_, name);
    replace_file(path, data, size, later, &unchanged.stamp, unchanged.bytes);
}

struct StagedFile::Parts {
    StagedReplacement staged;
    fs::path path;
    // Runs on each way out: after a commit has moved `staged` away, when a staged file is dropped
    // unused, and when stage_file throws and `staged` is still empty. discard_staged has to accept
    // all three.
    ~Parts() { discard_staged(staged); }
};

// The special members are defined here, after Parts, because unique_ptr needs the complete type to
// destroy it.
StagedFile::StagedFile() = default;
StagedFile::StagedFile(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
StagedFile::~StagedFile() = default;
StagedFile::StagedFile(StagedFile&& other) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept = default;

// Needs a staged file that still has its parts: after commit(), a move away or default
// construction there is nothing to point to.
const fs::path& StagedFile::path() const { return parts_->path; }

// Renames are written through (MOVEFILE_WRITE_THROUGH): nothing is left to flush later.
bool StagedFile::commit(const AsRead& unchanged, FolderSyncs*) {
    // Moved into a local first, so the object is spent whether the commit works or throws; a
    // second commit() would find no parts.
    const std::unique_ptr<Parts> parts = std::move(parts_);
    commit_staged(std::move(parts->staged), parts->path, &unchanged.stamp, unchanged.bytes);
    return true;
}

// A file of this system always has a name, and making one changes the folder.
std::optional<StagedFile> HeldFolder::stage(const NativeString& name, const void* data, std::size_t size,
                                            bool name_now) const {
    if (!name_now) return std::nullopt;
    // own_file runs before stage_file, so a link in the file's place is refused before any data is
    // written.
    auto parts = std::unique_ptr<StagedFile::Parts>(new StagedFile::Parts{{}, own_file(path_, name)});
    parts->staged = stage_file(parts->path, data, size);
    return StagedFile(std::move(parts));
}

// A file of this system always has a name: nothing is prepared ahead.
struct PreparedFile::Parts {};

PreparedFile::PreparedFile() = default;
PreparedFile::PreparedFile(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
PreparedFile::~PreparedFile() = default;
PreparedFile::PreparedFile(PreparedFile&& other) noexcept = default;
PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept = default;

// The arguments are ignored. Together with the empty result of prepare(), this tells callers to
// take another way to write the file.
PreparedFile::Linked PreparedFile::link_into(const HeldFolder&, const NativeString&, const fs::path&) {
    return Linked::unsupported;
}

std::optional<PreparedFile> HeldFolder::prepare(const void*, std::size_t, const fs::path&) const {
    return std::nullopt;
}

// Names are written through on this system.
bool HeldFolder::flush() const noexcept { return true; }

void HeldFolder::check(const NativeString& name, const AsRead& unchanged) const {
    const fs::path path = own_file(path_, name);
    check_as_read(path, path, unchanged);
}

FileLook HeldFolder::replace_as(const NativeString& name, const void* data, std::size_t size, const FileLook& look,
                                const AsRead& unchanged) const {
    const fs::path path = own_file(path_, name);
    // The expected state is checked before the replacement and then passed on in full, stamp and
    // bytes, to the call that does it.
    check_as_read(path, path, unchanged);
    return replace_file_as(path, data, size, look, &unchanged.stamp, unchanged.bytes);
}

bool HeldFolder::remove(const NativeString& name, const AsRead& unchanged) const {
    // Checked and removed through the one handle: what is removed is what was checked.
    const fs::path path = join(path_, name);
    bool missing = false;
    // Reading serves the comparison, DELETE the removal, and FILE_WRITE_ATTRIBUTES the clearing of
    // the read-only mark.
    const HeldFolder file = open_own(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, missing);
    if (missing) return false;
    const HANDLE h = handle_of(file.handle_);
    bool same = stamp_of_open(file.handle_) == unchanged.stamp;
    // The content is read just when the stamps agree and the caller supplied bytes; with a null
    // `bytes` the stamp alone decides.
    if (same && unchanged.bytes) {
        Bytes now;
        read_through(h, path, now);
        same = now == *unchanged.bytes;
    }
    if (!same) throw FileChanged(path);
    // A read-only file cannot be marked for removal: its attributes are cleared first.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    (void)SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) {
        fail(GetLastError(), "cannot remove", path);
    }
    return true;
}

bool HeldFolder::create_new(const NativeString& name, const void* data, std::size_t size, const fs::path& like) const {
    return create_new_file(own_file(path_, name), data, size, like);
}

// Folders are made written through on this system.
HeldFolder HeldFolder::make_below(const NativeString& name, bool* made) const {
    const bool new_one = make_folder(own_file(path_, name));
    // Stored before below() runs, so the caller knows of a new folder even if opening it throws.
    if (made) *made = new_one;
    return below(fs::path(name));
}

// Goes by path, which still names this folder because the held handle prevents a rename.
bool HeldFolder::set_time(std::int64_t time) const noexcept { return set_folder_time(path_, time); }

// With `create`, CREATE_NEW refuses an existing name; without it, a missing file gives an empty
// result. Sharing is for reading alone, so while the file is open others can read it but not
// write, rename or remove it.
std::optional<HeldFile> HeldFile::open(const HeldFolder& folder, const NativeString& name, bool create, bool read) {
    const fs::path path = join(folder.path(), name);
    // The name itself is opened as it is, a reparse point included, and refused below.
    const HANDLE h = windows_file_calls().create_file(os_path(path).c_str(), (read ? GENERIC_READ : 0) | GENERIC_WRITE,
                                                      FILE_SHARE_READ, nullptr, create ? CREATE_NEW : OPEN_EXISTING,
                                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing folder on the way (ERROR_PATH_NOT_FOUND) is not taken for a missing file and
        // throws further down.
        if (!create && error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (create && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
            // CREATE_NEW says that the name is taken but not by what, so the entry is looked at
            // again to report a link as LinkMet. Otherwise the portable file_exists code is
            // thrown, which callers can compare without knowing Windows codes.
            const DWORD there = GetFileAttributesW(os_path(path).c_str());
            if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_REPARSE_POINT)) throw LinkMet(path);
            throw std::system_error(std::make_error_code(std::errc::file_exists), "cannot make '" + display(path) + "'");
        }
        fail(error, "cannot open", path);
    }
    // Owns the handle from here on, so the refusals below close it.
    HeldFile file(path, held(h));
    if (GetFileType(h) != FILE_TYPE_DISK) fail(ERROR_BAD_FILE_TYPE, kNotRegular, path);
    const DWORD attributes = attributes_of(h);
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(GetLastError(), "cannot open", path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) throw LinkMet(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail(ERROR_BAD_FILE_TYPE, kNotRegular, path);
    return std::optional<HeldFile>(std::move(file));
}

HeldFile::~HeldFile() {
    if (handle_ != kNone) CloseHandle(handle_of(handle_));
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kNone)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNone) CloseHandle(handle_of(handle_));
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

FileStamp HeldFile::stamp() const { return stamp_of_open(handle_); }

Bytes HeldFile::read_all() const {
    Bytes out;
    LARGE_INTEGER start{};
    // ReadFile continues from the handle's file position, which an earlier append or cut has
    // moved, so it is set back to the start. append() finds the end by itself and is not disturbed
    // by this.
    if (!SetFilePointerEx(handle_of(handle_), start, nullptr, FILE_BEGIN)) fail(GetLastError(), "cannot read", path_);
    read_to_end(out, static_cast<std::size_t>(stamp().size), [&](unsigned char* buffer, std::size_t room) {
        DWORD got = 0;
        const DWORD chunk = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
        if (!ReadFile(handle_of(handle_), buffer, chunk, &got, nullptr)) fail(GetLastError(), "cannot read", path_);
        return static_cast<std::size_t>(got);
    });
    return out;
}

void HeldFile::cut(std::uint64_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the current position, so the move must come first; the || skips the cut
    // when the move fails.
    if (!SetFilePointerEx(handle_of(handle_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(handle_))) {
        fail(GetLastError(), "cannot write", path_);
    }
    flush();
}

void HeldFile::append(std::string_view data) {
    LARGE_INTEGER end{};
    // The handle has no append mode, so the position is moved to the end for each call, wherever
    // read_all() or cut() left it.
    if (!SetFilePointerEx(handle_of(handle_), end, nullptr, FILE_END)) fail(GetLastError(), "cannot write", path_);
    const auto* at = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    while (left > 0) {
        // The count is 32 bits wide, so large data goes in pieces: 2.5 GiB is sent as 1, 1 and 0.5
        // GiB if each write is complete.
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!windows_file_calls().write_file(handle_of(handle_), at, chunk, &written, nullptr))
            fail(GetLastError(), "cannot write", path_);
        // Advances by what was really written, not by `chunk`, so a short write is continued where
        // it stopped. Nothing is flushed here; that is left to flush().
        at += written;
        left -= written;
    }
}

void HeldFile::flush() {
    if (!windows_file_calls().flush_file_buffers(handle_of(handle_))) fail(GetLastError(), "cannot flush", path_);
}

}  // namespace varnick::platform
