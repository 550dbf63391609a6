#pragma once
// Committing one file of a run: what a prepared kit asks of the run's journal
// (undo/journal.hpp), the one writer into the uni folder.

#include <filesystem>
#include <string>

#include "kit/kit_texture.hpp"
#include "platform/code_page.hpp"
#include "platform/files.hpp"
#include "undo/backup.hpp"
#include "undo/journal.hpp"

namespace varnick {

namespace fs = std::filesystem;

/// What a batch run passes to the per-file work.
struct ConversionContext {
    fs::path folder_selected;  ///< the uni folder; the conversion log lies directly in it
    fs::path template_path;    ///< the template found for the run (find_template)
    platform::CodePage code_page;
    Backup* backup = nullptr;  ///< where the originals of changed files go, if anywhere
    /// Where converted kits leave the flush of their folders, if anywhere (else each
    /// replacement flushes its folder at once).
    platform::FolderSyncs* folder_syncs = nullptr;
    /// The run's one writer into the uni folder, held for the whole run (else each file
    /// gets one of its own).
    Journal* journal = nullptr;
};

/// Acts on a prepared kit: writes the PNG over the kit's file (or renames over it the bytes
/// a worker staged for it, `ahead`), appends its log line, or rewrites the kit text file.
KitOutcome commit_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context, Staged* ahead = nullptr);

/// A converted kit's commit in two halves, for a group of kits whose record lines go to
/// disk together (Journal::hold_record): the checks, the original kept and the change
/// announced; then, once the lines are on disk, the bytes staged for it renamed over it.
/// The context must have a journal.
void announce_kit(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                  const ConversionContext& context, Staged& ahead);
void put_kit_in_place(const fs::path& kit, const PreparedKit& prepared, const KitBuffers& buffers,
                      const ConversionContext& context, Staged& ahead);

/// What commit_kit would do, in words, checking all that can be checked without writing:
/// a kit text file is read and rewritten in memory, a log line's path is encoded; a dry
/// backup counts the original that would be kept. Throws where commit_kit would throw
/// before writing.
std::string describe_kit(const fs::path& kit, const PreparedKit& prepared, const ConversionContext& context);

}  // namespace varnick
