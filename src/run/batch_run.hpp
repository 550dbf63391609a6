#pragma once
// One batch run: the checks before it, the collection, the hand-over of every collected
// file in order, and how it ended. The window and the command line are two views of it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit_texture.hpp"
#include "platform/code_page.hpp"
#include "run/commit.hpp"
#include "run/template_places.hpp"
#include "run/workers.hpp"

namespace varnick {

namespace fs = std::filesystem;

struct BatchRequest {
    fs::path folder_selected;  ///< empty when no folder is chosen
    bool model0 = false;       ///< the "Set model = 0" box
    fs::path template_path = kTemplateName;
    platform::CodePage code_page = platform::CodePage::system_default();
    BatchTuning tuning;
    /// Do everything up to the writing, write nothing: each file's verdict goes to the
    /// observer's planned() instead. No file is written and no log is created.
    bool dry_run = false;
    /// When set, the original of every file the run changes is kept below this folder
    /// first (see Backup); a dry run only counts them.
    fs::path backup_folder;
};

/// Told about the run as it goes; every call comes from the thread that called run_batch.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    /// The collection is complete and holds `total` files.
    virtual void collected(std::size_t total) { (void)total; }
    /// File number `index` (from 0) is about to be handled.
    virtual void starting(std::size_t index, const fs::path& file) { (void)index, (void)file; }
    /// Asked between files; true stops the run before the next file. A stop asked for from
    /// outside (Ctrl-C, a kill, a logout: platform/stop_request.hpp) stops it as well.
    virtual bool cancel_requested() { return false; }
    /// In a dry run: what the run would do with file number `index`.
    virtual void planned(std::size_t index, const fs::path& file, const std::string& verdict) {
        (void)index, (void)file, (void)verdict;
    }
    /// While collecting: `folder` holds originals kept by Varnick (a run record, or it is
    /// the run's own folder of originals), and is passed by as hidden folders are.
    virtual void skipped(const fs::path& folder) { (void)folder; }
};

enum class BatchStatus {
    completed,    ///< every collected file was handled
    no_folder,    ///< no uni folder chosen; nothing touched
    no_template,  ///< the template is not a file where it was looked for (find_template); nothing touched
    failed,       ///< a file could not be handled; the run ended there
    in_use,       ///< another run or restore holds the folder of originals; nothing touched
    originals_refused,  ///< the folder of originals cannot take this run's (its record cannot be
                        ///< read or written); nothing touched
    cancelled,    ///< the observer or a stop request from outside asked to stop; the run
                  ///< ended between files
};

struct BatchResult {
    BatchStatus status = BatchStatus::completed;
    std::size_t total = 0;              ///< files collected
    std::size_t handled = 0;            ///< files handled before the run ended
    std::size_t converted = 0;          ///< kit textures converted (in a dry run: that would be)
    std::size_t logged = 0;             ///< kit textures given a line in the conversion log
    std::size_t text_rewritten = 0;     ///< kit text files rewritten
    std::size_t leftovers_removed = 0;  ///< temporary files of killed earlier runs removed
    std::size_t originals_kept = 0;     ///< originals written to the backup folder (dry run: that would be)
    std::size_t originals_present = 0;  ///< originals an earlier run had kept there, left alone
    bool originals_inexact = false;     ///< the folder of originals did not take their permissions or times as they were
    bool log_made = false;              ///< with a backup folder: log.txt was made by this run (would be, in a
                                        ///< dry run), so it has no original
    bool while_collecting = false;      ///< with `cancelled`: the stop came before the collection was
                                        ///< complete; no file was handed on
    fs::path failed_file;               ///< with `failed`: the file at which the run ended
    std::string error;                  ///< with `failed`, `in_use` or `originals_refused`: one line
                                        ///< that names the file and the cause
};

/// The checks before a run: `no_folder`, `no_template`, or `completed` when a run may start.
BatchStatus check_request(const BatchRequest& request);

/// Runs one batch run over `request.folder_selected` (see the window's "Convert Kits").
/// Kits are read, decoded, converted and encoded on several threads, a few at a time,
/// while everything that can be seen keeps collection order: files are written and log
/// lines appended in that order, one file after the other, and a failure at a file ends
/// the run with every file before it handled and none after it touched. A path that names
/// a file an earlier path of the run has replaced sees the new contents.
/// Never throws for a file's failure: it ends the run and comes back as `failed`.
BatchResult run_batch(const BatchRequest& request, BatchObserver* observer = nullptr);

/// The files a batch run over `request` hands on, in collection order. With
/// `leftovers_removed` given, the temporary files that killed earlier runs left in the
/// folders it lists (see platform::remove_leftover_temp) are removed and counted there.
/// With `observer` given, a cancel (or a stop from outside) ends the collection early, and
/// it hears of each folder of originals passed by. Folders of originals are never
/// collected, and a file reached by several paths is handed on once, under the first
/// path that reaches it without a link (the one a restore puts back), else the first.
std::vector<fs::path> collect_files(const BatchRequest& request, std::size_t* leftovers_removed = nullptr,
                                    BatchObserver* observer = nullptr);

/// The part of run_batch after its checks and the collection: hands on `archivos` in
/// this order.
BatchResult run_collected(const BatchRequest& request, const std::vector<fs::path>& archivos,
                          BatchObserver* observer = nullptr);

/// The part of run_collected after its set-up: hands on `archivos` in this order with
/// `context` (the folder of originals, the folders' flushes), telling `report` of each.
BatchResult hand_on(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver& report,
                    const ConversionContext& context);

/// Counts a handled file's outcome into `result`.
void count_outcome(BatchResult& result, KitOutcome outcome);

}  // namespace varnick
