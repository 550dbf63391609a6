#pragma once
// For programs linked with the file-system calls wrapped (see power_cut_wrap_options in
// tests/CMakeLists.txt; link power_cut.cpp): every write, flush, rename, link, removal,
// creation and cut below one folder is recorded, beside the real call, on a model of
// that folder. From the record, every state a power cut could leave is rebuilt: after any
// call, data written since a file's last flush lost (and, pessimistically, folder entries
// made since their folder's last flush undone), in the manner of SQLite's crash-simulating
// file system and of ALICE and CrashMonkey.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace varnick::test::power_cut {

namespace fs = std::filesystem;

/// What a folder holds: each file's bytes, and each folder (no bytes), by its path below it.
using Bytes = std::shared_ptr<const std::string>;
using Tree = std::map<std::string, Bytes>;  ///< a null value for a folder

/// The tree below `folder` as it is on disk now.
Tree read_tree(const fs::path& folder);

/// Makes the tree below `folder` exactly `tree` (what is not in it is removed).
void write_tree(const fs::path& folder, const Tree& tree);

/// Records the calls that change anything below `folder`, whose tree is taken as it is
/// now, all of it on disk; until stop().
void start(const fs::path& folder);
void stop();

/// The number of calls recorded.
std::size_t calls();

/// While recording: the disk fills at the `write`-th write below the folder from start()
/// on (from 1): that write is short (half of it goes), and every later one there fails
/// with ENOSPC.
/// 0, and stop(), make room again.
void fill_disk_at(std::size_t write);
/// The writes below the folder since start().
std::size_t writes();

/// Every distinct tree that a power cut right after any recorded call could leave, with
/// each loss: nothing lost (as a kill leaves it); the bytes written since each file's last
/// flush lost; and those lost and the entries made, renamed or removed in each folder
/// since that folder's last flush undone.
std::vector<Tree> every_cut();

/// Every further tree that a cut in the middle of a recorded write could leave (a torn
/// write), all else as it is then: its first bytes written, the rest as before or read
/// back as zeros; at every byte of a write of up to 512 bytes (a line), at 31 points
/// spread over a longer one.
std::vector<Tree> every_torn_write();

}  // namespace varnick::test::power_cut
