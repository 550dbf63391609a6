#include "run/batch_run.hpp"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "codecs/image_library.hpp"
#include "platform/files.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"
#include "platform/stop_request.hpp"
#include "run/collection.hpp"
#include "run/messages.hpp"
#include "undo/run_record.hpp"
#include "run/workers.hpp"

// A run from the top: run_batch checks the request and collects the files, run_collected
// sets up the originals kept and the folders' flushes, and hand_on hands each file on in
// order. The helpers they share come first.

namespace varnick {
namespace {

bool stop_asked(BatchObserver& report) {
    return report.cancel_requested() || platform::stop_requested() != platform::StopReason::none;
}

// True when `folder` holds originals kept by Varnick: a run record, or it is the folder
// of originals `originals` (a zero id for none), however it is reached.
bool holds_originals(const fs::path& folder, const platform::FileId& originals) {
    const fs::path record = record_path(folder);
    if (platform::is_link(record) || platform::path_kind(record) != platform::PathKind::missing) return true;
    if (originals.number == 0) return false;
    const platform::FileId id = platform::file_id(folder);
    return id.device == originals.device && id.number == originals.number;
}

// `files` without the paths that reach a file through a link below `uni` where another
// path reaches it too: the file is handed on under its paths without a link (the ones a
// restore puts back; names of one file made with hard links are each a file of their
// own once replaced), or, with none, under its first path.
std::vector<fs::path> once_each(std::vector<fs::path> files, const fs::path& uni) {
    struct Paths {
        std::size_t first;
        bool any_direct = false;
    };
    std::map<platform::FileId, Paths> by_file;
    std::vector<platform::FileId> ids(files.size());
    std::vector<bool> linked(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        ids[i] = platform::file_id(files[i]);
        linked[i] = link_below(uni, record_name(files[i], uni)).has_value();
        Paths& paths = by_file.emplace(ids[i], Paths{i}).first->second;
        paths.any_direct = paths.any_direct || !linked[i];
    }
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Paths& paths = by_file.at(ids[i]);
        // A file that cannot be looked at (a zero id) is handed on as it is.
        const bool keep = ids[i].number == 0 || !linked[i] || (!paths.any_direct && paths.first == i);
        if (keep) out.push_back(std::move(files[i]));
    }
    return out;
}

}  // namespace

BatchStatus check_request(const BatchRequest& request) {
    if (request.folder_selected.empty()) return BatchStatus::no_folder;
    if (!platform::is_regular_file(request.template_path)) return BatchStatus::no_template;
    return BatchStatus::completed;
}

BatchResult run_batch(const BatchRequest& request, BatchObserver* observer) {
    BatchResult result;
    result.status = check_request(request);
    if (result.status != BatchStatus::completed) return result;

    // Counted apart from `result`, because run_collected returns a whole new BatchResult that
    // would wipe the count. A dry run passes null, so that it removes nothing.
    std::size_t leftovers = 0;
    BatchObserver none;
    BatchObserver& report = observer ? *observer : none;
    const std::vector<fs::path> archivos = collect_files(request, request.dry_run ? nullptr : &leftovers, &report);
    // A stopped walk returns only part of the files, with nothing to mark it as partial. Asking
    // again here keeps such a list from being handed on.
    if (stop_asked(report)) {
        result.status = BatchStatus::cancelled;
        result.while_collecting = true;
    } else {
        result = run_collected(request, archivos, observer);
    }
    result.leftovers_removed = leftovers;
    return result;
}

std::vector<fs::path> collect_files(const BatchRequest& request, std::size_t* leftovers_removed,
                                    BatchObserver* observer) {
    // Only what was there before this run started can be an earlier run's.
    const auto started = fs::file_time_type::clock::now();
    // Leftovers only where the uni folder leads without a link.
    std::optional<platform::HeldFolder> uni;
    if (leftovers_removed) {
        try {
            uni.emplace(request.folder_selected);
        } catch (const std::exception&) {
            // A uni folder that cannot be opened lists nothing either.
        }
    }
    std::function<void(const fs::path&)> clear_leftover;
    if (uni) {
        clear_leftover = [&](const fs::path& hidden) {
            if (remove_leftover_below(*uni, hidden, started)) ++*leftovers_removed;
        };
    }
    std::function<bool()> stop;
    if (observer) stop = [observer] { return stop_asked(*observer); };
    const platform::FileId originals =
        request.backup_folder.empty() ? platform::FileId{} : platform::file_id(request.backup_folder);
    const auto skip = [&](const fs::path& folder) {
        if (!holds_originals(folder, originals)) return false;
        if (observer) observer->skipped(folder);
        return true;
    };
    return once_each(getFilenames(request.folder_selected, kit_patterns(request.model0), clear_leftover, stop, skip),
                     request.folder_selected);
}

BatchResult run_collected(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver* observer) {
    BatchObserver none;
    BatchObserver& report = observer ? *observer : none;
    std::optional<Backup> backup;
    if (!request.backup_folder.empty()) {
        try {
            backup.emplace(request.backup_folder, request.folder_selected, request.dry_run,
                           platform::local_timestamp_now());
        } catch (const platform::FolderInUse& e) {
            BatchResult result;
            result.total = archivos.size();
            result.status = BatchStatus::in_use;
            result.error = e.what();
            return result;
        } catch (const std::exception& e) {
            // Before the first file: nothing was changed.
            BatchResult result;
            result.total = archivos.size();
            result.status = BatchStatus::originals_refused;
            result.failed_file = record_path(request.backup_folder);
            result.error = failure_line(result.failed_file, e.what());
            return result;
        }
    }
    ConversionContext context{request.folder_selected, request.template_path, request.code_page};
    context.backup = backup ? &*backup : nullptr;
    Journal journal(request.folder_selected, context.backup);
    context.journal = &journal;
    // Each folder's renames flushed once, side by side, before the run reports its end.
    platform::FolderSyncs folder_syncs;
    context.folder_syncs = &folder_syncs;
    BatchResult result = hand_on(request, archivos, report, context);
    folder_syncs.sync();
    if (backup) {
        result.originals_kept = backup->kept();
        result.originals_present = backup->present();
        result.originals_inexact = backup->inexact();
        result.log_made = backup->made(conversion_log(request.folder_selected));
    }
    return result;
}

namespace {

// The hand-over of a run's collected files, in order: each file taken from the workers,
// committed, counted and released. Consecutive converted kits whose new bytes the workers
// staged are committed as a group when originals are kept: their record lines go to disk
// with one flush, then their renames follow.
class HandOver {
public:
    HandOver(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver& report,
             const ConversionContext& context, Preparer& preparer, BatchResult& result)
        : request_(request),
          archivos_(archivos),
          report_(report),
          context_(context),
          preparer_(preparer),
          result_(result),
          grouped_(request.tuning.group_commit && context.backup && context.journal && !request.dry_run) {}

    // Hands on every file; the result says how it ended.
    void run() {
        for (std::size_t i = 0; i < archivos_.size();) {
            if (stopped()) return;
            report_.starting(i, archivos_[i]);
            Slot& slot = take(i);
            const std::size_t end = grouped_ && joins_group(slot) ? group_end(i) : i + 1;
            if (end == i + 1 ? !one(i, slot) : !group(i, end)) return;
            i = end;
        }
        result_.status = BatchStatus::completed;
    }

private:
    bool stopped() {
        if (!stop_asked(report_)) return false;
        result_.status = BatchStatus::cancelled;
        return true;
    }

    // Kit `i` from the workers, prepared again when its file was replaced since it was
    // read (a second name of a file this run replaced).
    Slot& take(std::size_t i) {
        Slot& slot = preparer_.take(i);
        if (slot.prepared && slot.prepared->read.id.number != 0 && replaced_.count(slot.prepared->read.id)) {
            preparer_.prepare_again(i, slot);  // its new bytes written ahead anew too
        }
        return slot;
    }

    bool joins_group(const Slot& slot) const {
        return !slot.error && slot.prepared && slot.prepared->outcome == KitOutcome::converted && slot.ahead.file &&
               !(slot.prepared->read.id.number != 0 && replaced_.count(slot.prepared->read.id));
    }

    // The end of the group that begins with kit `first`: the kits after it that are ready
    // now and join a group, while each has a slot of its own.
    std::size_t group_end(std::size_t first) {
        std::size_t end = first + 1;
        while (end < archivos_.size() && end - first < preparer_.capacity() && preparer_.ready(end) &&
               joins_group(preparer_.take(end))) {
            ++end;
        }
        return end;
    }

    // Commits kit `i` alone; false, the result saying why, when the run ends here.
    bool one(std::size_t i, Slot& slot) {
        const fs::path& kit = archivos_[i];
        try {
            if (slot.error) std::rethrow_exception(slot.error);
            const PreparedKit& prepared = *slot.prepared;
            if (request_.dry_run) {
                report_.planned(i, kit, describe_kit(kit, prepared, context_));
            } else {
                const bool writes =
                    prepared.outcome == KitOutcome::converted || prepared.outcome == KitOutcome::text_rewritten;
                const platform::FileId before = writes ? platform::file_id(kit) : platform::FileId{};
                commit_kit(kit, prepared, slot.buffers, context_, &slot.ahead);
                if (before.number != 0) replaced_.insert(before);
            }
            count_outcome(result_, prepared.outcome);
        } catch (const std::exception& e) {
            return failed(i, e);
        }
        done(i);
        return true;
    }

    // Commits kits `first` to `end` as a group: each announced (a stop or a failure ends
    // the group there), the record's lines flushed once, then each announced kit renamed.
    bool group(std::size_t first, std::size_t end) {
        context_.journal->hold_record();
        std::size_t announced = first;
        std::exception_ptr failure;
        bool stop = false;
        for (std::size_t k = first; k < end; ++k) {
            if (k > first) {
                if ((stop = stop_asked(report_))) break;
                report_.starting(k, archivos_[k]);
            }
            Slot& slot = preparer_.take(k);
            try {
                announce_kit(archivos_[k], *slot.prepared, slot.buffers, context_, slot.ahead);
                announced = k + 1;
            } catch (const std::exception&) {
                failure = std::current_exception();
                break;
            }
        }
        try {
            context_.journal->release_record();
        } catch (const std::exception& e) {
            return failed(first, e);  // the first kit's line is the one that did not go
        }
        for (std::size_t k = first; k < announced; ++k) {
            if (!put_in_place(k)) return false;
        }
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                return failed(announced, e);
            }
        }
        if (stop) result_.status = BatchStatus::cancelled;
        return !stop;
    }

    bool put_in_place(std::size_t k) {
        Slot& slot = preparer_.take(k);
        const fs::path& kit = archivos_[k];
        try {
            const platform::FileId before = platform::file_id(kit);
            put_kit_in_place(kit, *slot.prepared, slot.buffers, context_, slot.ahead);
            if (before.number != 0) replaced_.insert(before);
            count_outcome(result_, slot.prepared->outcome);
        } catch (const std::exception& e) {
            return failed(k, e);
        }
        done(k);
        return true;
    }

    void done(std::size_t i) {
        preparer_.release(i);
        ++result_.handled;
    }

    bool failed(std::size_t i, const std::exception& e) {
        result_.status = BatchStatus::failed;
        result_.failed_file = archivos_[i];
        result_.error = failure_line(archivos_[i], e.what());
        return false;
    }

    const BatchRequest& request_;
    const std::vector<fs::path>& archivos_;
    BatchObserver& report_;
    const ConversionContext& context_;
    Preparer& preparer_;
    BatchResult& result_;
    const bool grouped_;
    // Files this run has replaced, as they were before: a kit read from one of them
    // before the replacement must be read again.
    std::set<platform::FileId> replaced_;
};

// What the workers do with a kit they have prepared: a converted kit's new bytes written
// beside it, flushed and named, for the hand-over to rename.
Preparer::Finish stager(const BatchRequest& request, const std::vector<fs::path>& archivos,
                        const ConversionContext& context) {
    if (request.dry_run || !request.tuning.stage_in_workers || !context.journal) return {};
    const Journal& journal = *context.journal;
    return [&journal, &archivos](std::size_t index, Slot& slot) {
        if (slot.error || !slot.prepared || slot.prepared->outcome != KitOutcome::converted) return;
        slot.ahead = journal.stage(archivos[index], slot.buffers.file, slot.buffers.png.data(), slot.buffers.png.size());
    };
}

}  // namespace

BatchResult hand_on(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver& report,
                    const ConversionContext& context) {
    BatchResult result;
    result.total = archivos.size();
    report.collected(result.total);

    TemplateSheet sheet(request.template_path, request.tuning.template_once);
    const unsigned threads = worker_threads(request.tuning);
    ImageLibraryThreads library_threads(threads > 0);
    Preparer preparer(archivos, sheet, request.tuning, threads, stager(request, archivos, context));
    HandOver(request, archivos, report, context, preparer, result).run();
    return result;
}

void count_outcome(BatchResult& result, KitOutcome outcome) {
    switch (outcome) {
        case KitOutcome::converted:
            ++result.converted;
            break;
        case KitOutcome::rejected:
        case KitOutcome::encode_failed:
            ++result.logged;
            break;
        case KitOutcome::text_rewritten:
            ++result.text_rewritten;
            break;
    }
}

}  // namespace varnick
