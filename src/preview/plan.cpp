/*
 * Turns a dry run's reports into numbered rows for a listener. Folders passed by become rows
 * during collection, the collected files follow as pending rows, and run_collected then gives them
 * verdicts through Relay. The files must be added before run_collected starts, because Relay finds
 * a file's row by its offset.
 */
#include "preview/plan.hpp"

#include <vector>

#include "run/messages.hpp"

namespace varnick::preview {
namespace {

// The verdict behind a dry run's words: they come from planned_words alone.
Verdict verdict_of(const std::string& words) {
    // Matched whole: any other words count as log.
    if (words == planned_words(PreparedKit{KitOutcome::converted})) return Verdict::convert;
    if (words == planned_words(PreparedKit{KitOutcome::text_rewritten})) return Verdict::rewrite;
    return Verdict::log;
}

// Hears the dry run and tells the listener, by rows.
class Relay : public BatchObserver {
public:
    explicit Relay(PlanListener& listener) : listener_(listener) {}

    void skipped(const fs::path& folder) override { add({folder, Verdict::passed_by, kSkippedOriginals}); }
    void planned(std::size_t index, const fs::path& file, const std::string& words) override {
        listener_.decided(first_file_ + index, {file, verdict_of(words), words});
    }
    bool cancel_requested() override { return listener_.cancel_requested(); }

    void add_files(const std::vector<fs::path>& files) {
        // The rows so far are the folders passed by: after two of them, file 3 is row 5.
        first_file_ = rows_;
        for (const fs::path& file : files) add({file, Verdict::pending, {}});
    }
    /// The row of collected file number `index`.
    std::size_t row_of(std::size_t index) const { return first_file_ + index; }

private:
    void add(const PlanRow& row) {
        listener_.added(row);
        ++rows_;
    }

    PlanListener& listener_;
    std::size_t rows_ = 0;
    std::size_t first_file_ = 0;
};

}  // namespace

std::string plan_line(const PlanRow& row, const fs::path& folder) {
    if (row.words.empty()) return shown_path(row.path, folder);
    return dry_run_line(row.path, folder, row.words);
}

BatchResult plan_folder(BatchRequest request, PlanListener& listener) {
    request.dry_run = true;
    // Without it run_collected makes no Backup, and collection passes by only folders with a run
    // record.
    request.backup_folder.clear();
    BatchResult result;
    result.status = check_request(request);
    if (result.status != BatchStatus::completed) return result;

    Relay relay(listener);
    const std::vector<fs::path> archivos = collect_files(request, nullptr, &relay);
    if (relay.cancel_requested()) {
        result.status = BatchStatus::cancelled;
        result.while_collecting = true;
        return result;
    }
    relay.add_files(archivos);
    result = run_collected(request, archivos, &relay);
    // A cancelled run leaves here too, its remaining rows still pending.
    if (result.status != BatchStatus::failed) return result;
    // Files go singly here, so `handled` is the failed file's index: at 2 of 5 files, file 2 stops
    // and 3 and 4 are not reached.
    listener.decided(relay.row_of(result.handled), {result.failed_file, Verdict::stop, stop_here_words(result.error)});
    for (std::size_t i = result.handled + 1; i < archivos.size(); ++i) {
        listener.decided(relay.row_of(i), {archivos[i], Verdict::not_reached, {}});
    }
    return result;
}

}  // namespace varnick::preview
