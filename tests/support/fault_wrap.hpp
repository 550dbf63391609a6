#pragma once
// For programs linked with fsync, fdatasync and renameat wrapped (-Wl,--wrap=fsync,
// --wrap=fdatasync,--wrap=renameat; link fault_wrap.cpp): a test makes one chosen call
// fail, whichever thread makes it, by what it acts on rather than by when it comes.

#include <filesystem>
#include <string>

namespace varnick::test::faults {

namespace fs = std::filesystem;

/// Fails (EIO) every flush of a file's bytes whose file lies directly in `folder`, named
/// or not yet (a file written to take a kit's place); empty: none.
void fail_file_flushes_in(const fs::path& folder);
/// Fails (EIO) every rename whose target is `file`; empty: none.
void fail_renames_onto(const fs::path& file);
/// Fails (EIO) the `nth` flush (from 1) of the file `file` from now on, and no other; 0: none.
void fail_flush_of(const fs::path& file, int nth);
/// Ends every fault asked for.
void clear();

}  // namespace varnick::test::faults
