#pragma once
// Every text a user reads from a run or a restore: the boxes' titles and verdicts, the
// summary lines, the advice after a stop, a restore's words for each file. The command
// line and the window print what these give; tests/run/messages_test.cpp holds the
// wording.

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/native_path.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"

namespace varnick {

inline constexpr char app_name[] = "Varnick";

/// The run's verdicts, as the window's boxes and the command line say them.
inline constexpr char kNoFolderMessage[] = "Please select your uni folder!";
inline constexpr char kNoTemplateMessage[] = "Template not found!";
inline constexpr char kCompletedMessage[] = "All of your kits were converted please check log.txt for more info";

/// What a dry run, or a dry restore, says first of all.
inline constexpr char kDryRunChangedNothing[] = "Dry run: nothing was changed.";

/// What a run says when it cannot keep originals in its folder of originals (its record
/// cannot be read or written, or another run or restore holds the folder).
inline constexpr char kOriginalsRefused[] = "The originals cannot be kept: no kit was touched.";

/// The window's entry that puts back every run kept in the uni folder's folder of originals.
inline constexpr char kPutBackKept[] = "Put Back Everything Since the First Kept Run";

/// What the dry run says of a folder of originals inside the uni folder, which a run passes by.
inline constexpr char kSkippedOriginals[] = "passed by: it holds originals kept by Varnick";

/// What a restore stopped part way promises of the files it put back, when put back again.
inline constexpr char kFoundAsBefore[] = "the files put back already are then found as before.";

/// `n` and the word for one or many of what it counts: "1 kit", "3 kits".
std::string counted(std::size_t n, const char* one, const char* many);

/// The note a summary ends with when `n` temporary files of a stopped run or restore were
/// removed: "; 2 leftover temporary files of an interrupted run removed"; empty for none.
std::string leftovers_note(std::size_t n);

/// The one-line report of a failure at a file: platform::failure_line.
using platform::failure_line;

/// The line under the completion message, saying what the run did: "N kits converted,
/// M logged in log.txt, K text files rewritten", or that no kit texture was found.
std::string run_summary(const BatchResult& result, const fs::path& folder);

/// What became of the originals of a run that kept them in `backup_folder`, to follow
/// run_summary ("; 3 originals kept in …"); empty for a run that kept none.
std::string originals_note(const BatchResult& result, const fs::path& backup_folder, bool dry_run);

/// For a run that a file stopped: how far it got, what that means for the files and
/// what to do next.
std::string stop_advice(const BatchResult& result);

/// For a run stopped from outside by `what` ("Ctrl-C", …): how far it got (also when that
/// was before the first file) and what that means for the files.
std::string interrupted_advice(const BatchResult& result, const std::string& what);

/// What a dry run says it would do with a prepared file ("convert", …).
std::string planned_words(const PreparedKit& prepared);

/// What a dry run says of the file a run would stop at: "stop here: " and the failure line.
std::string stop_here_words(const std::string& error);

/// `file` as the user knows it: relative to the uni folder `folder`, else whole.
std::string shown_path(const fs::path& file, const fs::path& folder);

/// One line of a dry run's list, without its end: shown_path, ": " and `words`.
std::string dry_run_line(const fs::path& file, const fs::path& folder, const std::string& words);

/// The action in words, as a restore's list shows it ("put back the original", …).
std::string action_words(RestoreAction action, bool dry_run);

/// One line saying what a restore did: "N originals put back, M files removed, …".
std::string restore_summary(const RestoreResult& result, bool dry_run);

/// Where a run looked for the template, in the order it looked: "looked for A, B and C",
/// each place by its full path.
std::string template_places_words(const std::vector<fs::path>& places);

}  // namespace varnick
