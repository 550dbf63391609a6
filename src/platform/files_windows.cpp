#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/files.hpp"
#include "platform/files_detail.hpp"
#include "platform/native_path.hpp"

namespace varnick::platform {
namespace {

[[noreturn]] void fail(DWORD error, const std::string& what, const fs::path& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " '" + display(path) + "'");
}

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
    BOOL close() {
        BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

void write_all(HANDLE h, const unsigned char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) fail(GetLastError(), "cannot write", path);
        data += written;
        size -= written;
    }
}

}  // namespace

namespace {
FileId id_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
}  // namespace

void read_whole_file(const fs::path& path, Bytes& out, FileId* id) {
    Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
    if (!h.valid()) fail(GetLastError(), "cannot open", path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) fail(GetLastError(), "cannot read", path);
    if (id) *id = id_of(h.get());
    read_to_end(out, static_cast<std::size_t>(size.QuadPart), [&](unsigned char* buffer, std::size_t room) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 0x40000000));
        if (!ReadFile(h.get(), buffer, want, &n, nullptr)) fail(GetLastError(), "cannot read", path);
        return static_cast<std::size_t>(n);
    });
}

void replace_file(const fs::path& path, const void* data, std::size_t size) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::canonical(path, ec);
        if (ec) fail(static_cast<DWORD>(ec.value()), "cannot follow the link", path);
    }
    {
        // Read-only, denied or held open by another program: fail before writing.
        Handle probe(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid()) fail(GetLastError(), "cannot open for writing", path);
    }

    fs::path folder = target.parent_path();
    std::wstring temp_name;
    HANDLE raw = INVALID_HANDLE_VALUE;
    // Hidden like a dot-file on Linux, so that a user never sees it in a team folder.
    for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        temp_name = folder.native() + L"\\" + temp_name_candidate();
        raw = CreateFileW(temp_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    Handle temp(raw);
    if (!temp.valid()) fail(GetLastError(), "cannot create a temporary file beside", path);
    try {
        write_all(temp.get(), static_cast<const unsigned char*>(data), size, path);
        if (!FlushFileBuffers(temp.get())) fail(GetLastError(), "cannot flush", path);
        if (!temp.close()) fail(GetLastError(), "cannot write", path);
        // The replaced file's own attributes, not the temporary file's hidden one.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        SetFileAttributesW(temp_name.c_str(),
                           attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : attributes);
        // ReplaceFileW keeps the original's security; MoveFileExW covers the file systems
        // that do not support it.
        if (!ReplaceFileW(target.c_str(), temp_name.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
                !MoveFileExW(temp_name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                fail(error, "cannot replace", path);
            }
        }
    } catch (...) {
        SetFileAttributesW(temp_name.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp_name.c_str());
        throw;
    }
}

AppendFile::AppendFile(const fs::path& path)
    : path_(path),
      handle_(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) fail(GetLastError(), "cannot open", path);
}

AppendFile::~AppendFile() { CloseHandle(handle_); }

void AppendFile::write(std::string_view data) {
    write_all(handle_, reinterpret_cast<const unsigned char*>(data.data()), data.size(), path_);
}

FileId file_id(const fs::path& path) noexcept {
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.valid() ? id_of(h.get()) : FileId{};
}

bool is_regular_file(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace varnick::platform
