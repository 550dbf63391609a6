#pragma once
// The plain run and what a run leaves behind: the oracle that every faster way of running
// (threads, reused memory, the template decoded once, rejection from the PNG header, our
// own PNG reader) must match exactly. Used by the tests and the fuzzers.

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/batch_run.hpp"
#include "run/commit.hpp"

namespace varnick::reference {

namespace fs = std::filesystem;

/// Handles one collected file the plain way: converted (convertir_kit_pes5) in fresh
/// memory with the template decoded anew and the image decoded by the image library, then
/// committed. Any failure throws.
KitOutcome handle_plain(const fs::path& kit, const ConversionContext& context);

/// Hands `archivos` on one after the other, each alone as handle_plain handles it: no
/// thread, nothing kept between files.
BatchResult run_plain(const BatchRequest& request, const std::vector<fs::path>& archivos);

/// What a run left behind in its uni folder, with the folder's own path taken out so that
/// runs over two copies of one folder can be compared.
struct RunTrace {
    BatchStatus status = BatchStatus::completed;
    std::size_t handled = 0;
    std::array<std::size_t, 3> counts{};       ///< converted, logged, text files rewritten
    std::string failed_file;                   ///< relative to the uni folder
    std::string error;                         ///< the uni folder's path replaced by "<uni>"
    std::map<std::string, std::string> files;  ///< every file but the log: relative path -> bytes
    std::vector<std::string> log;              ///< the log's lines, timestamps masked, paths as in `error`
};

RunTrace trace(const fs::path& uni, const BatchResult& result);

/// The first way in which `fast` differs from `plain`, in words; empty when they agree.
std::string first_difference(const RunTrace& plain, const RunTrace& fast);

}  // namespace varnick::reference
