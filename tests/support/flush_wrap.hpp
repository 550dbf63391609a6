#pragma once
// For programs linked with fsync and fdatasync wrapped (-Wl,--wrap=fsync,--wrap=fdatasync;
// link flush_wrap.cpp): every flush is seen, and a test can make the next ones fail.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace varnick::test::flushes {

/// How many flushes to fail from now on (with EIO).
extern int failing;
/// How many flushes were asked for.
extern int count;

using FileKey = std::pair<dev_t, ino_t>;  ///< a file's device and number

/// One flush, in the order they came.
struct Flush {
    bool folder = false;  ///< a folder's entries rather than a file's bytes
    FileKey id{};
};
extern std::vector<Flush> seen;
/// A copy of `seen`, taken as the run's workers may still be flushing.
std::vector<Flush> seen_now();

/// Called once, then cleared, right before the next flush of a file's bytes.
extern std::function<void()> before_next_file_flush;

/// The key a flush of the file or folder `path` names now is seen under.
FileKey id_of(const std::filesystem::path& path);

}  // namespace varnick::test::flushes
