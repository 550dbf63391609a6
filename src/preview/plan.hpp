#pragma once
// The preview's list: the files a run over a uni folder would collect, in collection
// order, each with the words a dry run says of it. It is a dry run (run/batch_run.hpp):
// nothing is written, and the folder of originals is none.

#include <cstddef>
#include <filesystem>
#include <string>

#include "run/batch_run.hpp"

namespace varnick::preview {

namespace fs = std::filesystem;

/// What a run would do with one row's file or folder.
enum class Verdict {
    pending,      ///< collected; the dry run has not reached it yet
    convert,      ///< a kit texture a run converts
    log,          ///< a kit texture a run leaves and names in log.txt
    rewrite,      ///< a kit text file whose model lines a run rewrites
    passed_by,    ///< a folder of originals a run passes by
    stop,         ///< the file a run stops at
    not_reached,  ///< a file after the one a run stops at
};

struct PlanRow {
    fs::path path;  ///< the file, or the folder passed by
    Verdict verdict = Verdict::pending;
    /// The dry run's words for it ("convert", "log in log.txt: 256x256, 4 channels", …);
    /// empty while pending and for a file not reached.
    std::string words;
};

/// `row` as a dry run's list prints it (without the line end); a pending row or one not
/// reached, which the dry run does not print, as its path alone.
std::string plan_line(const PlanRow& row, const fs::path& folder);

/// Told of the list as the dry run goes, from the thread that runs plan_folder.
class PlanListener {
public:
    virtual ~PlanListener() = default;
    /// `row` is appended to the list: the folders passed by as they are met, then every
    /// collected file, pending.
    virtual void added(const PlanRow& row) = 0;
    /// Row number `index` (from 0, in the order added) now has its verdict.
    virtual void decided(std::size_t index, const PlanRow& row) = 0;
    /// Asked between folders and between files; true ends the list there.
    virtual bool cancel_requested() { return false; }
};

/// Makes the list of a dry run over `request` (its `dry_run` is set here, and its folder
/// of originals is none). The rows after a file a run stops at are marked not reached.
/// Returns the dry run's result (`cancelled` when the listener asked to stop).
BatchResult plan_folder(BatchRequest request, PlanListener& listener);

}  // namespace varnick::preview
