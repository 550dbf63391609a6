#pragma once
// For programs linked with rename wrapped (-Wl,--wrap=rename; link rename_wrap.cpp): a
// test can end the process as a kill would, at the moment a temporary file has its name
// and is about to be renamed over the file it replaces.

namespace varnick::test::renames {

/// The exit status of a process ended at such a rename.
inline constexpr int kStoppedStatus = 86;

/// Ends the process (at once, as SIGKILL would: nothing is flushed, closed or cleaned up)
/// at the `stop_at`-th rename of a temporary file from now on; 0 never.
extern int stop_at;

}  // namespace varnick::test::renames
