#pragma once
// What each system's file code provides to the shared part in files.cpp.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.hpp"

namespace varnick::platform {

/// The words of the two failures both systems report alike, before the path they name.
inline constexpr char kNotRegular[] = "not a regular file:";
inline constexpr char kCannotMakeFolder[] = "cannot make the folder";

/// Reads a whole regular file into `out`, whose bytes on entry are all overwritten or
/// dropped; on failure it may hold part of the file and earlier bytes.
void read_whole_file(const fs::path& path, Bytes& out, FileStamp* stamp);

/// Reads into `out` until the end: room for `expected` bytes first (the size the file
/// had), more when it has grown since; `out` then holds exactly what was read.
/// `read_some(buffer, n)` reads at most n bytes and returns how many, 0 at the end; it
/// throws on failure.
void read_to_end(Bytes& out, std::size_t expected,
                 const std::function<std::size_t(unsigned char*, std::size_t)>& read_some);

/// Flushes a folder's entries (its renames) to disk; best effort.
void flush_folder(const NativeString& folder) noexcept;

/// The stamp of the file a descriptor (on Windows a HANDLE) has open; a zero stamp when it
/// cannot be read.
FileStamp stamp_of_open(std::intptr_t handle) noexcept;

/// True when what `read_some` gives until it gives 0 (see read_to_end) is exactly `expected`.
bool holds_bytes(const std::function<std::size_t(unsigned char*, std::size_t)>& read_some, const Bytes& expected);

#ifndef _WIN32
/// What held folders do (held_folder_posix.cpp), to the file `name` directly in the folder
/// open as `dir`, never through a link (LinkMet when `name` is one); `path` names it in
/// messages. As read_file_into, check_as_read, replace_file_like and remove_file.
void read_in(int dir, const NativeString& name, const fs::path& path, Bytes& out, FileStamp& stamp);
void check_as_read_in(int dir, const NativeString& name, const fs::path& path, const AsRead& read);
void replace_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                const fs::path& like, const AsRead& unchanged);
/// As replace_file: the file's own owner and permissions, a new time, the folder's flush
/// left to `later` when given.
void replace_own_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                    const AsRead& unchanged, FolderSyncs* later);
/// As replace_in, with the look `look`; the look the file has after the rename.
FileLook replace_as_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
                       const FileLook& look, const AsRead& unchanged);
bool remove_in(int dir, const NativeString& name, const fs::path& path, const AsRead& unchanged);
/// As create_new_file with `like`, and make_folder (LinkMet where a link is in the way).
bool create_in(int dir, const NativeString& name, const fs::path& path, const void* data, std::size_t size,
               const fs::path& like);
/// make_folder_in flushes the folder's new entry unless `flush` is false.
bool make_folder_in(int dir, const NativeString& name, const fs::path& path, bool flush = true);
#endif

#ifdef _WIN32
/// The first half of replace_file: the new contents written beside the file (the file a
/// link names) under a hidden name, flushed and closed, with what the second half needs.
struct StagedReplacement {
    std::wstring target;  ///< the file replaced, as the system's calls take it
    std::wstring hidden;  ///< the hidden file, as the system's calls take it; empty once used
    unsigned long attributes = 0;
};
StagedReplacement stage_file(const fs::path& path, const void* data, std::size_t size);
/// The second half: moved over its target, if that still holds what `unchanged` says
/// (FileChanged else); removed either way when it was not moved.
void commit_staged(StagedReplacement staged, const fs::path& path, const FileStamp* unchanged, const Bytes* as_read);
void discard_staged(StagedReplacement& staged) noexcept;

/// As replace_file, with the read-only attribute and modification time `look` gives; the
/// look the file has afterwards.
FileLook replace_file_as(const fs::path& path, const void* data, std::size_t size, const FileLook& look,
                         const FileStamp* unchanged, const Bytes* as_read);
#endif

/// A fresh temporary file name of the form is_temp_name() takes, drawn at random.
NativeString temp_name_candidate();

}  // namespace varnick::platform
