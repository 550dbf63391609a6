#pragma once
// The Windows calls by which a file is replaced, in one table, so that a test can make any
// of them fail with any error and check what the user's file holds afterwards.

#include "platform/windows.hpp"

namespace varnick::platform {

struct WindowsFileCalls {
    HANDLE(WINAPI* create_file)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) = CreateFileW;
    BOOL(WINAPI* write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = WriteFile;
    BOOL(WINAPI* flush_file_buffers)(HANDLE) = FlushFileBuffers;
    BOOL(WINAPI* close_handle)(HANDLE) = CloseHandle;
    BOOL(WINAPI* set_file_attributes)(LPCWSTR, DWORD) = SetFileAttributesW;
    BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD) = MoveFileExW;
    BOOL(WINAPI* delete_file)(LPCWSTR) = DeleteFileW;
    VOID(WINAPI* sleep)(DWORD) = Sleep;
};

/// The calls replace_file() makes; the system's own unless a test put others in.
WindowsFileCalls& windows_file_calls();

/// How long replace_file() goes on retrying a call that a virus scanner, an indexer or a
/// sync client holding the file for a moment makes fail, in milliseconds in all.
inline constexpr DWORD kTransientRetryMs = 1000;

/// Sharing violations and access denied: what another program holding a file briefly gives.
inline bool is_transient(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

}  // namespace varnick::platform
