#pragma once
// What each system's file code provides to the shared part in files.cpp.

#include "platform/files.hpp"

namespace varnick::platform {

/// Reads a whole regular file into `out`, which is empty on entry; on failure it may
/// hold part of the file.
void read_whole_file(const fs::path& path, Bytes& out, FileId* id);

/// A fresh temporary file name of the form is_temp_name() takes, drawn at random.
NativeString temp_name_candidate();

}  // namespace varnick::platform
