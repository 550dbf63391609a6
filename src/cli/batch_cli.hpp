#pragma once
// varnick-batch: one batch run from the command line.

#include <ostream>
#include <vector>

#include "platform/native_path.hpp"

namespace varnick::cli {

/// Exit codes of varnick-batch.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/// Runs `varnick-batch [--model0] [--dry-run] [--backup DIR] [--template PATH] UNI_FOLDER` with `args` (without
/// the program name) and
/// returns the exit code. `err_is_terminal` turns on the one-line progress display.
int run(const std::vector<platform::NativeString>& args, std::ostream& out, std::ostream& err,
        bool err_is_terminal = false);

}  // namespace varnick::cli
