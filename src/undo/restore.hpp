#pragma once
// Putting a run back from its folder of originals (varnick-batch --restore DIR): every
// file the runs replaced gets its original back, with its permissions and times, when it
// still holds what a run wrote; the files the runs created are removed. A file changed
// since is left as it is and named: a restore never loses anything.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnick {

namespace fs = std::filesystem;

/// What a restore does, or in a dry run would do, with one recorded file.
enum class RestoreAction {
    put_back,     ///< its original is put back
    put_back_inexactly,  ///< put back, but the file system did not take its recorded permissions or times
    removed,      ///< a run created it: removed
    as_before,    ///< already as before the runs: nothing to do
    changed,      ///< changed since the run: left as it is
    gone,         ///< removed since the run: left so
    no_original,  ///< its original is no longer in the folder of originals: left as it is
    link,         ///< a link where the file or its original should be: left as it is
};

/// True for the actions that leave a file as it is although the runs changed it.
bool left_alone(RestoreAction action);

class RestoreObserver {
public:
    virtual ~RestoreObserver() = default;
    /// The record is read, names `total` files and the uni folder `uni`, which is about
    /// to be changed (in a dry run: looked at).
    virtual void collected(const fs::path& uni, std::size_t total) { (void)uni, (void)total; }
    /// File number `index` (from 0) was handled with `action` (in a dry run: would be).
    virtual void handled(std::size_t index, const fs::path& file, RestoreAction action) {
        (void)index, (void)file, (void)action;
    }
    /// Asked between files; true stops the restore before the next one. A stop asked for
    /// from outside (Ctrl-C, a kill) stops it as well.
    virtual bool cancel_requested() { return false; }
};

struct RestoreResult {
    enum class Status {
        completed,       ///< every recorded file was handled
        no_record,       ///< the folder holds no record of a run: nothing touched
        record_refused,  ///< its record cannot be read or holds what no run writes: nothing touched
        in_use,          ///< another run or restore holds the folder: nothing touched
        uni_missing,     ///< the uni folder the record names is not there: nothing touched
        failed,          ///< a file could not be handled; the restore ended there
        cancelled,       ///< stopped between files
    };
    /// True for the kinds that touched nothing because the restore could not start.
    static bool refused(Status status) {
        return status == Status::no_record || status == Status::record_refused || status == Status::in_use ||
               status == Status::uni_missing;
    }
    Status status = Status::completed;
    fs::path uni;                       ///< the uni folder the record names
    std::size_t runs = 0;               ///< runs the record holds
    std::string first_run;              ///< when the first of them started (platform::local_timestamp)
    std::size_t total = 0;              ///< files the record names
    std::size_t handled = 0;            ///< files handled before the restore ended
    std::size_t put_back = 0;           ///< originals put back
    std::size_t removed = 0;            ///< files the runs created, removed
    std::size_t as_before = 0;          ///< files found as before the runs
    std::size_t leftovers_removed = 0;  ///< temporary files of a stopped run or restore removed
    std::vector<fs::path> left;         ///< files changed or removed since the run, left as they are
    std::vector<fs::path> inexact;      ///< put back without their recorded permissions or times
    /// True when every file is as before the runs, exactly: nothing left, nothing inexact.
    bool exact() const { return left.empty() && inexact.empty(); }
    fs::path failed_file;               ///< with `failed`: the file at which the restore ended
    std::string error;                  ///< with `failed` or refused(): one line naming the file and the cause
};

/// Puts back the runs recorded in the folder of originals `originals`, file by file in
/// the order the runs first changed them, each with one rename; the folders' times come
/// back at the end. First the temporary files that a stopped run or restore left in the
/// folders the record names, in the uni folder and in `originals`, are removed, as a run
/// removes them from the folders it looks in. With `dry_run` nothing is changed and the observer hears what would
/// be done. Never throws for a file's failure: it ends the restore as `failed`.
/// Given `to`, the runs are put back into that folder, where the uni folder is now (moved or
/// renamed), under the same names: only files that hold what a run wrote (or their
/// original) are replaced, as always.
RestoreResult restore_run(const fs::path& originals, bool dry_run, RestoreObserver* observer = nullptr,
                          const std::optional<fs::path>& to = std::nullopt);

/// What a restore of `originals` would be, without looking at any file it names: the uni
/// folder, the files and runs the record holds and when the first run started
/// (`completed`), or why there can be none (`no_record`, with `error`). Quick: only the
/// record is read.
RestoreResult restore_plan(const fs::path& originals, const std::optional<fs::path>& to = std::nullopt);

}  // namespace varnick
