#pragma once
// What each system's file code provides to the shared part in files.cpp.

#include "platform/files.hpp"

namespace varnick::platform {

/// Reads a whole regular file into `out`, which is empty on entry; on failure it may
/// hold part of the file.
void read_whole_file(const fs::path& path, Bytes& out, FileId* id);

}  // namespace varnick::platform
