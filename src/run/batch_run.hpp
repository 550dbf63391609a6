#pragma once
// One batch run: the checks before it, the collection, the hand-over of every collected
// file in order, and how it ended. The window and the command line are two views of it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit_texture.hpp"
#include "platform/code_page.hpp"
#include "run/messages.hpp"

namespace varnick {

namespace fs = std::filesystem;

inline constexpr char app_name[] = "Varnick";
inline constexpr char kTemplateName[] = "template_pes5_1024x512.png";

/// Where the template is looked for, in this order: the working folder (a template there
/// always wins), then where it was installed with the program (`<prefix>/share/varnick/`
/// beside `<prefix>/bin/` on Linux), then beside the program (the Windows zip, a build
/// tree).
std::vector<fs::path> template_places();

/// The first of template_places() that is a file, or the first place when none is.
fs::path find_template();

inline constexpr char kNoFolderMessage[] = "Please select your uni folder!";
inline constexpr char kNoTemplateMessage[] = "Template not found!";
inline constexpr char kCompletedMessage[] = "All of your kits were converted please check log.txt for more info";

/// How a run uses the machine. What a run does never depends on it (but for the bytes of
/// the PNGs with `library_png_writer`); the defaults are the fast way, the others exist to
/// measure what each step gains.
struct BatchTuning {
    unsigned workers = 0;       ///< kits prepared at once; 0 is one per CPU the process may use, 1 is no threads at all
    bool template_once = true;  ///< decode the template once per run, not for every kit
    bool reuse_buffers = true;  ///< reuse image and file memory from kit to kit
    /// Write PNGs with the image library's writer instead of ours: the same pixels in
    /// other bytes, slower and larger. Only to measure against.
    bool library_png_writer = false;
    /// Decode every kit with the image library, also the ordinary PNGs our reader takes: the
    /// same pixels, more slowly. Only to measure against.
    bool library_png_reader = false;
};

/// The threads a run with `tuning` starts to prepare kits: `workers`, or one per CPU the
/// process may use (platform::usable_cpus); none where that is one.
unsigned worker_threads(const BatchTuning& tuning);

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
    bool log_made = false;              ///< with a backup folder: log.txt was made by this run (would be, in a
                                        ///< dry run), so it has no original
    bool while_collecting = false;      ///< with `cancelled`: the stop came before the collection was
                                        ///< complete; no file was handed on
    fs::path failed_file;               ///< with `failed`: the file at which the run ended
    std::string error;                  ///< with `failed`: one line that names the file and the cause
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

/// The line under the completion message, saying what the run did: "N kits converted,
/// M logged in log.txt, K text files rewritten", or that no kit texture was found.
std::string run_summary(const BatchResult& result, const fs::path& folder);

/// For a run that a file stopped: how far it got, what that means for the files and
/// what to do next.
std::string stop_advice(const BatchResult& result);

/// For a run stopped from outside by `what` ("Ctrl-C", …): how far it got (also when that
/// was before the first file) and what that means for the files.
std::string interrupted_advice(const BatchResult& result, const std::string& what);

/// Counts a handled file's outcome into `result`.
void count_outcome(BatchResult& result, KitOutcome outcome);

}  // namespace varnick
