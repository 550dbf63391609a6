#pragma once
// A file system that cannot hold permissions or fine times, below one folder: fchmod and
// futimens wrapped at link time (-Wl,--wrap=fchmod,--wrap=futimens) give every file there
// mode 0777 and times cut to 2 seconds, as a FAT or NTFS disk mounted the usual way does.
#include <filesystem>

namespace varnick::test::coarse {

/// The folder below which files are coarse; empty: none.
extern std::filesystem::path below;

}  // namespace varnick::test::coarse
