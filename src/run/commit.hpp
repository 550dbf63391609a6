#pragma once
// Committing one file of a run: the one place where a run writes. A replaced file's
// original is kept and the new bytes recorded (run/backup.hpp) right before the file is
// replaced; a log line is appended the same way.

#include <filesystem>
#include <string>

#include "kit/kit_texture.hpp"
#include "platform/code_page.hpp"
#include "platform/files.hpp"
#include "run/backup.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// The conversion log of a run over `folder_selected`: log.txt directly in it.
fs::path conversion_log(const fs::path& folder_selected);

/// What a batch run passes to the per-file work.
struct ConversionContext {
    fs::path folder_selected;  ///< the uni folder; the conversion log lies directly in it
    fs::path template_path;    ///< the template found for the run (find_template)
    platform::CodePage code_page;
    Backup* backup = nullptr;  ///< where the originals of changed files go, if anywhere
    /// Where converted kits leave the flush of their folders, if anywhere (else each
    /// replacement flushes its folder at once).
    platform::FolderSyncs* folder_syncs = nullptr;
};

/// Acts on a prepared kit: writes the PNG over the kit's file, appends its log line, or
/// rewrites the kit text file.
KitOutcome commit_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context);

/// What commit_kit would do, in words, checking all that can be checked without writing:
/// a kit text file is read and rewritten in memory, a log line's path is encoded; a dry
/// backup counts the original that would be kept. Throws where commit_kit would throw
/// before writing.
std::string describe_kit(const fs::path& kit, const PreparedKit& prepared, const ConversionContext& context);

}  // namespace varnick
