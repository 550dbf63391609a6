/*
 * Reads, replaces, creates, removes, resolves and locks files and folders through the Windows API.
 * New contents for a whole file take one path: a hidden temporary file beside the target is
 * written, flushed and closed, then renamed onto the target, so staging comes before committing
 * and the hidden name carries the file between the two. Throwing functions report a system failure
 * as std::system_error with the Windows error code, while the noexcept queries give back false, a
 * default value or a fallback. Helpers pass the reason for a failure through GetLastError, so it
 * has to be read before another call can overwrite it.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files.hpp"
#include "platform/files_detail.hpp"
#include "platform/native_path.hpp"
#include "platform/windows_file_calls.hpp"

namespace varnick::platform {

// The object is built on the first call and shared by the whole process from then on; the language
// lets only one thread run that construction.
WindowsFileCalls& windows_file_calls() {
    static WindowsFileCalls calls;
    return calls;
}

namespace {

// The code is a parameter so that a caller can save it before its own cleanup, or pass one the
// system did not set, such as ERROR_BAD_FILE_TYPE.
[[noreturn]] void fail(DWORD error, const std::string& what, const fs::path& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " '" + display(path) + "'");
}

// Sole owner of a handle, closing it at the end of the scope. A failed CreateFileW may be wrapped
// directly: it returns INVALID_HANDLE_VALUE, not null, and that is the value valid() and the
// destructor test.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// One write takes a DWORD length, so large data goes in pieces of at most 0x40000000 bytes (1
// GiB): 2.5 GiB is asked for as 1, 1 and 0.5. The loop advances by what was written, not by what
// was asked, so a short write carries on where it stopped. Empty data makes no call.
void write_all(HANDLE h, const unsigned char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!windows_file_calls().write_file(h, data, chunk, &written, nullptr))
            fail(GetLastError(), "cannot write", path);
        data += written;
        size -= written;
    }
}

// A failed query gives a default FileStamp instead of throwing, which the noexcept callers
// file_stamp and stamp_of_open depend on.
FileStamp stamp_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    FileStamp stamp;
    // The file index is unique only within its volume, so the id needs the volume's serial number
    // as well.
    stamp.id = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    // The system gives 64-bit values as two 32-bit halves. The high one is widened before the
    // shift, or its bits would be lost: high 1 and low 5 make 4294967301.
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Kept as the raw FILETIME count of 100-nanosecond ticks; replace_file_as splits the same
    // number back into halves.
    stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    stamp.links = info.nNumberOfLinks;
    return stamp;
}

// Opened for nothing but its metadata, links followed, folders included.
HANDLE open_for_metadata(const fs::path& path) {
    // Asking for no access rights lets this succeed while another program holds the file without
    // sharing it. FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened at all.
    return CreateFileW(os_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opens a regular file on a disk for reading; a folder, a pipe or a device is refused.
HANDLE open_regular(const fs::path& path) {
    // Sharing only reads keeps others from opening the file for writing or deleting while it is
    // read; the open fails in turn if someone already has it open for writing. Without
    // FILE_FLAG_BACKUP_SEMANTICS a folder fails here.
    HANDLE h = CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail(GetLastError(), "cannot open", path);
    // The type can only be asked of an open handle. No Handle owns it yet, so it is closed by hand
    // before fail throws.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        fail(ERROR_BAD_FILE_TYPE, kNotRegular, path);
    }
    return h;
}

// Calls `call` until it succeeds, fails for good, or has failed for another program's
// brief hold on the file (is_transient) for kTransientRetryMs, waiting longer each time.
// The last error is the last failure's.
template <typename Call>
bool with_retries(Call call) {
    // The last pause is cut to what remains of the allowance, and one more call follows it. Were
    // kTransientRetryMs 100, the pauses would be 10, 20, 40 and 30, with five calls in all.
    DWORD waited = 0;
    for (DWORD wait = 10;; wait *= 2) {
        if (call()) return true;
        const DWORD error = GetLastError();
        if (!is_transient(error) || waited >= kTransientRetryMs) {
            // Callers read GetLastError after a false return, so the code of the failed call is
            // put back as the last step.
            SetLastError(error);
            return false;
        }
        const DWORD pause = std::min(wait, kTransientRetryMs - waited);
        windows_file_calls().sleep(pause);
        waited += pause;
    }
}

// The file that a replace writes, in the form for the system's calls: `path` itself, or
// for a link the file it names.
std::wstring replace_target(const fs::path& path) {
    std::wstring call = os_path(path);
    // GetFileAttributesW describes a link itself, not what it leads to, which is how a link is
    // noticed. A path with nothing there is returned as it is, and the caller's own open then
    // reports it.
    const DWORD attributes = GetFileAttributesW(call.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return call;
    Handle h(open_for_metadata(path));
    if (!h.valid()) fail(GetLastError(), "cannot follow the link", path);
    // MAX_PATH is only a first guess. For a name of 300 characters the first call returns 301, the
    // string grows to that, and the second call returns 300, which is below 301 and so fits.
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        // The length on success; the room it needs, its terminator included, when short.
        const DWORD n = GetFinalPathNameByHandleW(h.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) fail(GetLastError(), "cannot follow the link", path);
        const bool fits = n < final_path.size();
        final_path.resize(n);
        if (fits) return final_path;
    }
}

// The new contents on their way in: a hidden file beside the target, removed again
// unless it was moved over the target. A file that cannot be removed even after retries
// (another program holds it) is left, hidden, to the next run's clean-up.
class TempFile {
public:
    TempFile(const std::wstring& target, const fs::path& path) {
        // The folder keeps its last backslash: `C:\data\a.txt` gives `C:\data\`. Being beside the
        // target keeps the later rename within one folder.
        const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
        WindowsFileCalls& calls = windows_file_calls();
        // CREATE_NEW fails on a name that is taken, so an existing file is not opened or emptied.
        // Only ERROR_FILE_EXISTS leads to another candidate, for at most 100 tries; any other
        // error ends the loop at once.
        for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
            name_ = folder + temp_name_candidate();
            handle_ =
                calls.create_file(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (handle_ == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            name_.clear();
            fail(error, "cannot create a temporary file beside", path);
        }
    }
    /// Takes over the hidden file `name`, written and closed (one given up by release()).
    explicit TempFile(std::wstring name) : name_(std::move(name)) {}
    ~TempFile() { discard(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    /// Writes, flushes and closes; with `modified`, the file gets that modification time.
    void write(const unsigned char* data, std::size_t size, const fs::path& path, const FILETIME* modified = nullptr) {
        WindowsFileCalls& calls = windows_file_calls();
        write_all(handle_, data, size, path);
        // The time is set after the last write, which would otherwise change it again, and before
        // the flush, which must come ahead of the rename so that the target's name does not get
        // contents still unwritten.
        if (modified && !SetFileTime(handle_, nullptr, nullptr, modified)) {
            fail(GetLastError(), "cannot set the time of", path);
        }
        if (!calls.flush_file_buffers(handle_)) fail(GetLastError(), "cannot flush", path);
        // The member is emptied before the result of closing is known, so the destructor cannot
        // close the handle a second time. name_ stays set, so a failure here still removes the
        // file.
        const HANDLE h = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (!calls.close_handle(h)) fail(GetLastError(), "cannot write", path);
    }

    /// Moves the file to `target` with `attributes`, over the file there when `replace`
    /// is set; without it, false when `target` exists. After a move nothing is removed.
    bool move_to(const std::wstring& target, DWORD attributes, bool replace, const fs::path& path) {
        WindowsFileCalls& calls = windows_file_calls();
        // Read-only last: some file systems keep the other attributes beside the file,
        // where a read-only file no longer takes them.
        calls.set_file_attributes(name_.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (attributes & FILE_ATTRIBUTE_READONLY) calls.set_file_attributes(name_.c_str(), attributes);
        // One rename: the target is either what it was or this whole file, whatever fails
        // and whenever the process ends.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!with_retries([&] { return calls.move_file(name_.c_str(), target.c_str(), flags); })) {
            const DWORD error = GetLastError();
            // name_ is still set on this return, so the destructor removes the temporary file.
            if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
            fail(error, replace ? "cannot replace" : "cannot write", path);
        }
        // An empty name marks the file as no longer this object's to delete.
        name_.clear();
        return true;
    }

    /// Gives the written and closed file's name up to the caller.
    std::wstring release() { return std::exchange(name_, std::wstring()); }

private:
    // Runs from the destructor, often while an error is on its way to the caller, so the last
    // error is saved and restored around the cleanup.
    void discard() noexcept {
        const DWORD error = GetLastError();
        WindowsFileCalls& calls = windows_file_calls();
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (!name_.empty()) {
            // DeleteFileW refuses a read-only file, and move_to may have set that attribute before
            // its rename failed.
            calls.set_file_attributes(name_.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!with_retries([&] { return calls.delete_file(name_.c_str()); })) {
                calls.set_file_attributes(name_.c_str(), FILE_ATTRIBUTE_HIDDEN);
            }
        }
        SetLastError(error);
    }

    // Both members are set while the file is being written, only name_ once it is closed, and
    // neither after a move or release().
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring name_;
};

}  // namespace

void read_whole_file(const fs::path& path, Bytes& out, FileStamp* stamp) {
    Handle h(open_regular(path));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) fail(GetLastError(), "cannot read", path);
    // Taken from the handle that the bytes are read from, so stamp and contents belong to the same
    // file even if the name is given to another one.
    if (stamp) *stamp = stamp_of(h.get());
    read_to_end(out, static_cast<std::size_t>(size.QuadPart), [&](unsigned char* buffer, std::size_t room) {
        DWORD n = 0;
        // ReadFile takes a DWORD length, hence the cap of 1 GiB a call. At the end of the file it
        // succeeds with a count of 0, which is passed on to read_to_end.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 0x40000000));
        if (!ReadFile(h.get(), buffer, want, &n, nullptr)) fail(GetLastError(), "cannot read", path);
        return static_cast<std::size_t>(n);
    });
}

namespace {

// The first half of replace_with_model: the new contents written beside the file (the
// file a link names) under a hidden name, flushed and closed.
StagedReplacement stage_with_model(const fs::path& path, const void* data, std::size_t size,
                                   const WIN32_FILE_ATTRIBUTE_DATA* model) {
    StagedReplacement staged;
    staged.target = replace_target(path);
    WindowsFileCalls& calls = windows_file_calls();
    {
        // Read-only, denied or held open by another program: fail before writing.
        const HANDLE probe = calls.create_file(staged.target.c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) fail(GetLastError(), "cannot open for writing", path);
        // Closed before the rename, which a handle opened without FILE_SHARE_DELETE would block.
        CloseHandle(probe);
    }
    // The replaced file's own attributes (or the model's), not the temporary file's
    // hidden one.
    const DWORD attributes = model ? model->dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY)
                                   : GetFileAttributesW(staged.target.c_str());
    staged.attributes = attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : attributes;
    TempFile temp(staged.target, path);
    // Without a model no time is set, so the file carries the time of this write.
    temp.write(static_cast<const unsigned char*>(data), size, path, model ? &model->ftLastWriteTime : nullptr);
    // From here the temporary object's destructor does nothing; staged.hidden is the record of the
    // file, for commit_staged or discard_staged to take over.
    staged.hidden = temp.release();
    return staged;
}

// replace_file, with the attributes and times of `like` when it is given.
void replace_with_model(const fs::path& path, const void* data, std::size_t size,
                        const WIN32_FILE_ATTRIBUTE_DATA* model, const FileStamp* unchanged,
                        const Bytes* as_read = nullptr) {
    // Staging is an argument of the commit, so it is complete before the commit starts, and if it
    // throws the target has not been touched.
    commit_staged(stage_with_model(path, data, size, model), path, unchanged, as_read);
}

void replace_with(const fs::path& path, const void* data, std::size_t size, const fs::path* like,
                  const FileStamp* unchanged, const Bytes* as_read = nullptr) {
    // The attributes and time of `like`, read before anything is written.
    WIN32_FILE_ATTRIBUTE_DATA model{};
    if (like && !GetFileAttributesExW(os_path(*like).c_str(), GetFileExInfoStandard, &model)) {
        fail(GetLastError(), "cannot read", *like);
    }
    replace_with_model(path, data, size, like ? &model : nullptr, unchanged, as_read);
}

FileLook look_of_data(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    FileLook look;
    // Windows has one read-only attribute where a mode has write bits, so only two modes come out.
    // replace_file_as goes the other way by testing 0222.
    look.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    look.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                              data.ftLastWriteTime.dwLowDateTime);
    return look;
}

}  // namespace

StagedReplacement stage_file(const fs::path& path, const void* data, std::size_t size) {
    return stage_with_model(path, data, size, nullptr);
}

void commit_staged(StagedReplacement staged, const fs::path& path, const FileStamp* unchanged,
                   const Bytes* as_read) {
    // Ownership is taken before the check, so that the hidden file is removed if check_as_read
    // throws.
    TempFile temp(std::exchange(staged.hidden, std::wstring()));
    // Done right before the rename to keep the time in which a change could go unnoticed short.
    // The staged target is passed as well, since for a link it differs from `path`.
    if (unchanged) check_as_read(path, fs::path(staged.target), AsRead{*unchanged, as_read});
    temp.move_to(staged.target, staged.attributes, true, path);
}

void discard_staged(StagedReplacement& staged) noexcept {
    // The TempFile lives only for this statement and its destructor deletes the file. Emptying
    // staged.hidden makes a second call do nothing.
    if (!staged.hidden.empty()) TempFile discarded(std::exchange(staged.hidden, std::wstring()));
}

// Renames are written through (MOVEFILE_WRITE_THROUGH): nothing is left to flush later.
void replace_file(const fs::path& path, const void* data, std::size_t size, FolderSyncs*, const FileStamp* unchanged,
                  const Bytes* as_read) {
    replace_with(path, data, size, nullptr, unchanged, as_read);
}

void flush_folder(const NativeString&) noexcept {}

void replace_file_like(const fs::path& path, const void* data, std::size_t size, const fs::path& like,
                       const FileStamp* unchanged) {
    replace_with(path, data, size, &like, unchanged);
}

FileLook replace_file_as(const fs::path& path, const void* data, std::size_t size, const FileLook& look,
                         const FileStamp* unchanged, const Bytes* as_read) {
    WIN32_FILE_ATTRIBUTE_DATA model{};
    // The record keeps the read-only attribute; the others (hidden, archive, …) stay those
    // of the file replaced, which a run's replace gave the original's.
    const DWORD there = GetFileAttributesW(os_path(path).c_str());
    // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is masked out here and put back below
    // when nothing else is left. A file that is hidden, archive and read-only (0x23) becomes 0x22
    // with mode 0644, and stays 0x23 with mode 0444.
    DWORD attributes = there == INVALID_FILE_ATTRIBUTES
                           ? 0
                           : there & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY |
                                            FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL);
    if (!(look.mode & 0222)) attributes |= FILE_ATTRIBUTE_READONLY;
    model.dwFileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    // The reverse of look_of_data: 4294967301 splits into low 5 and high 1.
    model.ftLastWriteTime = FILETIME{static_cast<DWORD>(look.modified & 0xFFFFFFFF),
                                     static_cast<DWORD>(static_cast<std::uint64_t>(look.modified) >> 32)};
    replace_with_model(path, data, size, &model, unchanged, as_read);
    FileLook now;
    // Read back from the disk rather than copied from `look`, as the file system may have stored a
    // coarser time.
    if (!look_of(path, now)) fail(GetLastError(), "cannot read", path);
    return now;
}

bool look_of(const fs::path& file, FileLook& look) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(os_path(file).c_str(), GetFileExInfoStandard, &data)) return false;
    look = look_of_data(data);
    return true;
}

// look_of_data sets neither owner nor group and nothing here applies one, so a look that names
// either is turned down.
bool may_set_owner(const FileLook& look) noexcept { return look.owner < 0 && look.group < 0; }

bool remove_file(const fs::path& path, const FileStamp* unchanged) {
    const std::wstring target = os_path(path);
    // A file that is not there skips the comparison; the delete below then finds it missing and
    // the result is false, not FileChanged.
    if (unchanged && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && file_stamp(path) != *unchanged) {
        throw FileChanged(path);
    }
    WindowsFileCalls& calls = windows_file_calls();
    if (with_retries([&] { return calls.delete_file(target.c_str()); })) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    fail(error, "cannot remove", path);
}

bool folder_time(const fs::path& folder, std::int64_t& time) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(os_path(folder).c_str(), GetFileExInfoStandard, &data)) return false;
    time = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool set_folder_time(const fs::path& folder, std::int64_t time) noexcept {
    // FILE_WRITE_ATTRIBUTES is the only right SetFileTime needs, and a folder opens only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    Handle h(CreateFileW(os_path(folder).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return false;
    FILETIME modified{static_cast<DWORD>(time & 0xFFFFFFFF),
                      static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32)};
    // The two null arguments leave the creation and access times as they are.
    return SetFileTime(h.get(), nullptr, nullptr, &modified) != 0;
}

bool create_new_file(const fs::path& path, const void* data, std::size_t size, const fs::path& like) {
    WIN32_FILE_ATTRIBUTE_DATA original{};
    if (!GetFileAttributesExW(os_path(like).c_str(), GetFileExInfoStandard, &original)) {
        fail(GetLastError(), "cannot read", like);
    }
    const std::wstring target = os_path(path);
    // An early answer that saves writing the data. The deciding test is the rename without
    // replacement in move_to, which also returns false if the name is taken in the meantime.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    TempFile temp(target, path);
    temp.write(static_cast<const unsigned char*>(data), size, path, &original.ftLastWriteTime);
    return temp.move_to(target, original.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY), false, path);
}

// With no file to take after, the new one gets normal attributes and the time of writing.
bool create_new_file(const fs::path& path, const void* data, std::size_t size) {
    const std::wstring target = os_path(path);
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    TempFile temp(target, path);
    temp.write(static_cast<const unsigned char*>(data), size, path);
    return temp.move_to(target, FILE_ATTRIBUTE_NORMAL, false, path);
}

// Where the system cannot open the folder or name its final path, the result is the normalized
// path with its links unresolved, not an error.
fs::path real_folder(const fs::path& folder) {
    const fs::path normal = normal_folder(folder);
    Handle h(open_for_metadata(normal));
    if (!h.valid()) return normal;
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return normal;
        const bool fits = n < final_path.size();
        final_path.resize(n);
        if (fits) break;
    }
    // The system answers in the extended form; the user's form is the ordinary one.
    return ordinary_form(final_path);
}

// For a name that does not exist yet only its folder is resolved, and the last part is joined on
// again: if `C:\link` leads to `D:\data`, `C:\link\new.txt` gives `D:\data\new.txt`.
fs::path real_path(const fs::path& path) {
    if (path_kind(path) != PathKind::missing) return real_folder(path);  // a file's final path too
    // A link to nothing leads nowhere a run may write.
    if (is_link(path)) return {};
    const std::wstring& given = path.native();
    const std::size_t cut = given.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return path;
    return join(real_folder(fs::path(given.substr(0, cut))), given.substr(cut + 1));
}

FolderLock::FolderLock(const fs::path& folder) : handle_(INVALID_HANDLE_VALUE) {
    // A lock file that goes with the last handle to it, whenever the process ends.
    const fs::path lock = join(folder, NativeString(kLockFileName.begin(), kLockFileName.end()));
    // Everything is shared so that a second process can get as far as the byte lock, which is what
    // decides. FILE_SHARE_DELETE is required for it to open a file already marked for deletion on
    // close.
    HANDLE h = CreateFileW(os_path(lock).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Another holder's file, or one just being deleted, can refuse the open itself, so both
        // codes are taken to mean that the folder is in use.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) throw FolderInUse(folder);
        fail(error, "cannot lock the folder", folder);
    }
    OVERLAPPED at{};
    // Locks a single byte at offset 0, which works on an empty file because a lock may lie past
    // the end. LOCKFILE_FAIL_IMMEDIATELY makes a held lock an error instead of a wait.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        // A constructor that throws runs no destructor, so the handle is closed here and handle_
        // is set only once the lock is held.
        CloseHandle(h);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) throw FolderInUse(folder);
        fail(error, "cannot lock the folder", folder);
    }
    handle_ = h;
}

// Closing the handle gives up the lock and, if it is the last one, deletes the lock file.
FolderLock::~FolderLock() { CloseHandle(handle_); }

// open_regular throws rather than return an invalid handle, so a constructed InFile has one that
// its destructor can close without a test.
InFile::InFile(const fs::path& path) : path_(path), handle_(open_regular(path)) {}

InFile::~InFile() { CloseHandle(handle_); }

// May return less than `room`; 0 for a nonzero `room` means the end of the file.
std::size_t InFile::read(void* buffer, std::size_t room) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 0x40000000));
    if (!ReadFile(handle_, buffer, want, &n, nullptr)) fail(GetLastError(), "cannot read", path_);
    return static_cast<std::size_t>(n);
}

fs::path program_folder() {
    std::wstring self(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A path that does not fit is cut short and reported as the full buffer size, so a length
    // equal to the size is a failure as well.
    if (length == 0 || length >= self.size()) return {};
    self.resize(self.find_last_of(L'\\') == std::wstring::npos ? 0 : self.find_last_of(L'\\'));
    return fs::path(self);
}

// Tries the deepest folder first and goes up only when its parent is missing. With just `C:\a`
// there, `C:\a\b\c` fails, the recursive call makes `C:\a\b`, and the second try makes `c`.
void make_folders(const fs::path& folder) {
    const std::wstring call = os_path(folder);
    if (CreateDirectoryW(call.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        // ERROR_ALREADY_EXISTS is also the answer when a file has the name, so the kind is
        // checked. A link to a folder passes, since path_kind follows it.
        if (path_kind(folder) == PathKind::folder) return;
        fail(ERROR_ALREADY_EXISTS, kCannotMakeFolder, folder);
    }
    if (GetLastError() != ERROR_PATH_NOT_FOUND) fail(GetLastError(), kCannotMakeFolder, folder);
    const std::wstring& given = folder.native();
    const std::size_t cut = given.find_last_of(L"\\/");
    // With no parent left to cut off, the recursion has to end here.
    if (cut == std::wstring::npos || cut == 0) fail(ERROR_PATH_NOT_FOUND, kCannotMakeFolder, folder);
    make_folders(fs::path(given.substr(0, cut)));
    // Already being there is fine: another program may have made it, or the path ended in a
    // separator and the recursive call made this very folder.
    if (!CreateDirectoryW(call.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        fail(GetLastError(), kCannotMakeFolder, folder);
    }
}

bool make_folder(const fs::path& folder) {
    const std::wstring call = os_path(folder);
    if (CreateDirectoryW(call.c_str(), nullptr)) return true;  // written through: nothing to flush
    // Saved at once, because GetFileAttributesW on the next line may overwrite it.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(call.c_str());
    // Stricter than make_folders: only a real folder counts as already there, while a link or a
    // file with that name is an error.
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    fail(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error, kCannotMakeFolder, folder);
}

void sync_folder(const fs::path&) noexcept {}

// Any reparse point counts as a link, junctions included; a path whose attributes cannot be read
// does not.
bool is_link(const fs::path& path) noexcept {
    const DWORD attributes = GetFileAttributesW(os_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void cut_file(const fs::path& path, std::uint64_t size) {
    if (is_link(path)) fail(ERROR_CANT_ACCESS_FILE, "cannot open", path);
    // If a link takes the name after the check above, this flag opens the link itself, not the
    // file it leads to.
    Handle h(CreateFileW(os_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) fail(GetLastError(), "cannot open", path);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile ends the file at the current position, so the pointer is moved first. A `size`
    // beyond the present end lengthens the file.
    if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(h.get())) {
        fail(GetLastError(), "cannot write", path);
    }
    if (!windows_file_calls().flush_file_buffers(h.get())) fail(GetLastError(), "cannot flush", path);
}

bool is_within(const fs::path& inner, const fs::path& outer) {
    // Compared in the system's full form; names on Windows are matched ignoring case.
    auto lower = [](std::wstring text) {
        if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
        while (text.size() > 1 && text.back() == L'\\') text.pop_back();
        return text;
    };
    const std::wstring a = lower(os_path(inner));
    const std::wstring b = lower(os_path(outer));
    // A folder counts as within itself. The character after the shared beginning must be a
    // backslash, or `c:\data2` would pass as lying within `c:\data`.
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == L'\\');
}

// Deletes only what passes three tests: a temporary file's name, neither folder nor link, and a
// last write before `before`. Anything else, or any failure, gives false.
bool remove_leftover_temp(const fs::path& path, fs::file_time_type before) noexcept {
    if (!is_temp_name(path.filename().native())) return false;
    const std::wstring call = os_path(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(call.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // Compared as ages, which needs no conversion between the two clocks.
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // One FILETIME tick is a ten-millionth of a second, which the ratio states. If `before` was 60
    // seconds ago, a file written 90 seconds ago is removed and one written 30 seconds ago is
    // kept, as it may belong to a run still going.
    const auto age =
        std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks(now_time) - ticks(data.ftLastWriteTime));
    const auto run_age = fs::file_time_type::clock::now() - before;
    if (age <= run_age) return false;
    // Cleared because a read-only file cannot be deleted; if the delete fails all the same, the
    // old attributes are put back.
    SetFileAttributesW(call.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(call.c_str())) return true;
    SetFileAttributesW(call.c_str(), data.dwFileAttributes);
    return false;
}

AppendFile::AppendFile(const fs::path& path, bool follow_links) : path_(path), handle_(INVALID_HANDLE_VALUE) {
    if (!follow_links && is_link(path)) fail(ERROR_CANT_ACCESS_FILE, "cannot open", path);
    // FILE_APPEND_DATA without the general write right makes each write land at the end of the
    // file, wherever the file pointer is. Others may read meanwhile, but a second writer is
    // refused. A missing file is created.
    handle_ = CreateFileW(os_path(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) fail(GetLastError(), "cannot open", path);
    if (GetFileType(handle_) != FILE_TYPE_DISK) {
        // Closed by hand, as the destructor does not run when the constructor throws.
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        fail(ERROR_BAD_FILE_TYPE, kNotRegular, path);
    }
}

// Does not flush: whoever relies on the data being on the disk calls flush() first.
AppendFile::~AppendFile() { CloseHandle(handle_); }

// Large data goes in several writes, so a failure can leave its first part appended.
void AppendFile::write(std::string_view data) {
    write_all(handle_, reinterpret_cast<const unsigned char*>(data.data()), data.size(), path_);
}

void AppendFile::flush() {
    if (!windows_file_calls().flush_file_buffers(handle_)) fail(GetLastError(), "cannot flush", path_);
}

FileId file_id(const fs::path& path) noexcept { return file_stamp(path).id; }

// The handle is borrowed from the caller and stays open.
FileStamp stamp_of_open(std::intptr_t handle) noexcept { return stamp_of(reinterpret_cast<HANDLE>(handle)); }

// Links are followed, so the stamp is that of the file a link leads to; a path that cannot be
// opened gives a default stamp.
FileStamp file_stamp(const fs::path& path) noexcept {
    Handle h(open_for_metadata(path));
    return h.valid() ? stamp_of(h.get()) : FileStamp{};
}

PathKind path_kind(const fs::path& path) noexcept {
    Handle h(open_for_metadata(path));
    if (h.valid()) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h.get(), &info)) {
            return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::other;
        }
    }
    const DWORD error = GetLastError();
    // These codes say that nothing is there. Others, such as a denied access, do not settle it and
    // go on to the attributes.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
        error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME) {
        return PathKind::missing;
    }
    // It is there but cannot be opened (denied, held): its attributes still tell.
    const DWORD attributes = GetFileAttributesW(os_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::other;
}

// PathKind::other is whatever exists and is not a folder, so this is a wider test than the disk
// check in open_regular.
bool is_regular_file(const fs::path& path) noexcept { return path_kind(path) == PathKind::other; }

void list_folder(const fs::path& folder, const std::function<void(const FolderEntry&)>& each) {
    std::wstring pattern = os_path(folder);
    // The separator is added only where it is missing: `C:\data` becomes `C:\data\*`, and a path
    // ending in a backslash does not get a second one.
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be listed looks like an empty one to the caller: `each` is not called
    // and nothing is thrown.
    if (find == INVALID_HANDLE_VALUE) return;
    // `each` may throw, so the search is closed by a destructor. Handle would not do, as a search
    // handle needs FindClose, not CloseHandle.
    struct Closer {
        HANDLE h;
        ~Closer() { FindClose(h); }
    } closer{find};
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        // A link to a folder carries the folder attribute as well.
        each(FolderEntry{name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
}

}  // namespace varnick::platform
