#include "run/batch_run.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "codecs/image_library.hpp"
#include "platform/cpus.hpp"
#include "platform/files.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"
#include "platform/stop_request.hpp"
#include "run/collection.hpp"
#include "run/commit.hpp"
#include "run/run_record.hpp"

namespace varnick {
namespace {

// One kit in hand: its buffers and what preparing it found. Of the buffers only the
// file's bytes and the PNG bytes are the slot's own (what committing the kit needs); the
// rest of the work of preparing it is done in its thread's buffers.
struct Slot {
    KitBuffers buffers;
    std::optional<PreparedKit> prepared;  ///< none when preparing it failed
    std::exception_ptr error;
    std::size_t index = 0;
    bool ready = false;
};

// Prepares kits ahead of the caller on worker threads, at most `slots` kits ahead, and
// hands them over strictly in order. With no worker threads each kit is prepared when it
// is taken.
class Preparer {
public:
    Preparer(const std::vector<fs::path>& kits, TemplateSheet& sheet, const BatchTuning& tuning, unsigned threads)
        : kits_(kits),
          sheet_(sheet),
          reuse_(tuning.reuse_buffers),
          codecs_{!tuning.library_png_reader, !tuning.library_png_writer},
          slots_(threads == 0 ? 1 : threads + 2),
          caller_buffers_(codecs_) {
        for (Slot& slot : slots_) slot.buffers = KitBuffers(codecs_);
        for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
    }

    ~Preparer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    Preparer(const Preparer&) = delete;
    Preparer& operator=(const Preparer&) = delete;

    /// The prepared kit number `index`; kits are taken in order, each released after use.
    Slot& take(std::size_t index) {
        Slot& slot = slots_[index % slots_.size()];
        if (threads_.empty()) {
            prepare(index, slot, caller_buffers_);
            return slot;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.ready && slot.index == index; });
        return slot;
    }

    /// Prepares kit `index` again in its slot, now (its file changed since).
    void prepare_again(std::size_t index, Slot& slot) { prepare(index, slot, caller_buffers_); }

    void release(std::size_t index) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[index % slots_.size()].ready = false;
            released_ = index + 1;
        }
        changed_.notify_all();
    }

private:
    // Prepares the kit in `work`, the calling thread's buffers; its file's bytes and PNG
    // bytes then trade places with the slot's, whose kit is committed long since, so that
    // their memory serves the thread's next kit.
    void prepare(std::size_t index, Slot& slot, KitBuffers& work) {
        if (!reuse_) work = KitBuffers(codecs_);
        slot.error = nullptr;
        slot.prepared.reset();
        try {
            slot.prepared = convertir_kit_pes5(kits_[index], sheet_, work);
        } catch (...) {
            slot.error = std::current_exception();
        }
        std::swap(slot.buffers.file, work.file);
        std::swap(slot.buffers.png, work.png);
    }

    void work() {
        KitBuffers buffers(codecs_);
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock,
                              [&] { return stop_ || next_ >= kits_.size() || next_ < released_ + slots_.size(); });
                if (stop_ || next_ >= kits_.size()) return;
                index = next_++;
            }
            Slot& slot = slots_[index % slots_.size()];
            prepare(index, slot, buffers);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.index = index;
                slot.ready = true;
            }
            changed_.notify_all();
        }
    }

    const std::vector<fs::path>& kits_;
    TemplateSheet& sheet_;
    const bool reuse_;
    const CodecChoice codecs_;
    std::vector<Slot> slots_;
    KitBuffers caller_buffers_;  ///< for kits prepared on the calling thread
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::size_t released_ = 0;
    bool stop_ = false;
};

}  // namespace

unsigned worker_threads(const BatchTuning& tuning) {
    const unsigned wanted = tuning.workers != 0 ? tuning.workers : platform::usable_cpus();
    return wanted <= 1 ? 0 : wanted;  // a single worker works inline, with no thread
}

std::vector<fs::path> template_places() {
    std::vector<fs::path> places{kTemplateName};
    const fs::path program = platform::program_folder();
    if (!program.empty()) {
#ifndef _WIN32
        places.push_back(platform::join(program.parent_path() / "share" / "varnick", kTemplateName));
#endif
        places.push_back(program / kTemplateName);
    }
    return places;
}

fs::path find_template() {
    const std::vector<fs::path> places = template_places();
    for (const fs::path& place : places) {
        if (platform::is_regular_file(place)) return place;
    }
    return places.front();
}

std::string run_summary(const BatchResult& result, const fs::path& folder) {
    const std::string texts = counted(result.text_rewritten, "text file", "text files") + " rewritten";
    std::string summary;
    if (result.converted + result.logged == 0) {
        summary = "No kit textures were found in " + platform::display(folder) +
                  (result.text_rewritten > 0 ? "; " + texts : "");
    } else {
        summary = counted(result.converted, "kit", "kits") + " converted, " + std::to_string(result.logged) +
                  " logged in log.txt, " + texts;
    }
    return summary + leftovers_note(result.leftovers_removed);
}

std::string interrupted_advice(const BatchResult& result, const std::string& what) {
    if (result.while_collecting) return "Interrupted while looking for kits (" + what + "): no file was changed.";
    return "Interrupted after " + std::to_string(result.handled) + " of " + std::to_string(result.total) + " files (" +
           what +
           "): the files before are handled, the files after are untouched. Run again to convert the rest; the "
           "kits converted already are then logged as 1024x512 and left alone.";
}

std::string stop_advice(const BatchResult& result) {
    return "Stopped after " + std::to_string(result.handled) + " of " + std::to_string(result.total) +
           " files: the files before this one are converted, the files after it are untouched. Move or mend this "
           "file and run again; the kits converted already are then logged as 1024x512 and left alone.";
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

std::vector<fs::path> collect_files(const BatchRequest& request, std::size_t* leftovers_removed,
                                    BatchObserver* observer) {
    // Only what was there before this run started can be an earlier run's.
    const auto started = fs::file_time_type::clock::now();
    std::function<void(const fs::path&)> clear_leftover;
    if (leftovers_removed) {
        clear_leftover = [&](const fs::path& hidden) {
            if (platform::remove_leftover_temp(hidden, started)) ++*leftovers_removed;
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

BatchStatus check_request(const BatchRequest& request) {
    if (request.folder_selected.empty()) return BatchStatus::no_folder;
    if (!platform::is_regular_file(request.template_path)) return BatchStatus::no_template;
    return BatchStatus::completed;
}

BatchResult run_batch(const BatchRequest& request, BatchObserver* observer) {
    BatchResult result;
    result.status = check_request(request);
    if (result.status != BatchStatus::completed) return result;

    std::size_t leftovers = 0;
    BatchObserver none;
    BatchObserver& report = observer ? *observer : none;
    const std::vector<fs::path> archivos = collect_files(request, request.dry_run ? nullptr : &leftovers, &report);
    if (stop_asked(report)) {
        result.status = BatchStatus::cancelled;
        result.while_collecting = true;
    } else {
        result = run_collected(request, archivos, observer);
    }
    result.leftovers_removed = leftovers;
    return result;
}

namespace {

BatchResult hand_on(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver& report,
                    const ConversionContext& context);

}  // namespace

BatchResult run_collected(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver* observer) {
    BatchObserver none;
    BatchObserver& report = observer ? *observer : none;
    std::optional<Backup> backup;
    if (!request.backup_folder.empty()) {
        try {
            backup.emplace(request.backup_folder, request.folder_selected, request.dry_run,
                           platform::local_timestamp_now());
        } catch (const std::exception& e) {
            // Before the first file: nothing was changed.
            BatchResult result;
            result.total = archivos.size();
            result.status = BatchStatus::failed;
            result.failed_file = record_path(request.backup_folder);
            const bool in_use = dynamic_cast<const platform::FolderInUse*>(&e) != nullptr;
            result.error = in_use ? std::string(e.what()) : failure_line(result.failed_file, e.what());
            return result;
        }
    }
    ConversionContext context{request.folder_selected, request.template_path, request.code_page};
    context.backup = backup ? &*backup : nullptr;
    // Each folder's renames flushed once, when the run goes on to another folder or ends.
    platform::FolderSyncs folder_syncs;
    context.folder_syncs = &folder_syncs;
    BatchResult result = hand_on(request, archivos, report, context);
    folder_syncs.sync();
    if (backup) {
        result.originals_kept = backup->kept();
        result.originals_present = backup->present();
        result.log_made = backup->made(conversion_log(request.folder_selected));
    }
    return result;
}

namespace {

// Hands on every collected file in order, as run_collected says.
BatchResult hand_on(const BatchRequest& request, const std::vector<fs::path>& archivos, BatchObserver& report,
                    const ConversionContext& context) {
    BatchResult result;
    result.total = archivos.size();
    report.collected(result.total);

    TemplateSheet sheet(request.template_path, request.tuning.template_once);
    const unsigned threads = worker_threads(request.tuning);
    ImageLibraryThreads library_threads(threads > 0);
    Preparer preparer(archivos, sheet, request.tuning, threads);

    // Files this run has replaced, as they were before: a kit read from one of them
    // before the replacement must be read again.
    std::set<platform::FileId> replaced;
    for (std::size_t i = 0; i < archivos.size(); ++i) {
        const fs::path& kit = archivos[i];
        if (stop_asked(report)) {
            result.status = BatchStatus::cancelled;
            return result;
        }
        report.starting(i, kit);
        Slot& slot = preparer.take(i);
        try {
            if (slot.prepared && slot.prepared->read.id.number != 0 && replaced.count(slot.prepared->read.id)) {
                preparer.prepare_again(i, slot);
            }
            if (slot.error) std::rethrow_exception(slot.error);
            const PreparedKit& prepared = *slot.prepared;
            if (request.dry_run) {
                report.planned(i, kit, describe_kit(kit, prepared, context));
            } else {
                const bool writes =
                    prepared.outcome == KitOutcome::converted || prepared.outcome == KitOutcome::text_rewritten;
                const platform::FileId before = writes ? platform::file_id(kit) : platform::FileId{};
                commit_kit(kit, prepared, slot.buffers, context);
                if (before.number != 0) replaced.insert(before);
            }
            count_outcome(result, prepared.outcome);
        } catch (const std::exception& e) {
            result.status = BatchStatus::failed;
            result.failed_file = kit;
            result.error = failure_line(kit, e.what());
            return result;
        }
        preparer.release(i);
        ++result.handled;
    }
    result.status = BatchStatus::completed;
    return result;
}

}  // namespace

}  // namespace varnick
