#pragma once
// The workers of a run: kits prepared ahead on threads, a few at a time, each in a slot of
// its own, and handed over strictly in collection order.

#include <condition_variable>
#include <deque>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kit/kit_texture.hpp"
#include "undo/journal.hpp"

namespace varnick {

namespace fs = std::filesystem;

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
    /// Workers write and flush each converted kit's new bytes beside it (and, keeping
    /// originals, its original), leaving the committing thread only to name and rename
    /// them (else it writes each kit itself, one at a time).
    bool stage_in_workers = true;
    /// With originals kept, the record's lines of the kits ready to be renamed go to disk
    /// together, with one flush, before those renames (else one flush a kit).
    bool group_commit = true;
};

/// The threads a run with `tuning` starts to prepare kits: `workers`, or one per CPU the
/// process may use (platform::usable_cpus); none where that is one.
unsigned worker_threads(const BatchTuning& tuning);

/// One kit in hand: its buffers and what preparing it found. Of the buffers only the
/// file's bytes and the PNG bytes are the slot's own (what committing the kit needs); the
/// rest of the work of preparing it is done in its thread's buffers.
struct Slot {
    KitBuffers buffers;
    std::optional<PreparedKit> prepared;  ///< none when preparing it failed
    std::exception_ptr error;
    /// The kit's new bytes written beside it by the worker (Preparer's `finish`), for the
    /// committing thread to rename over it.
    Staged ahead;
    std::size_t index = 0;
    bool ready = false;
    std::condition_variable filled;  ///< told when this slot's kit is ready
};

/// Prepares kits ahead of the caller on worker threads, a slot for each kit in hand, and
/// hands them over strictly in order. With no worker threads each kit is prepared when it
/// is taken.
class Preparer {
public:
    /// What is done with a kit once it is prepared, before it is handed over (the kit's
    /// number and its slot): the writing and flushing of its new bytes, which waits on
    /// the disk. It runs on a thread of its own, so that the workers go on with the next
    /// kits meanwhile; it must not throw.
    using Finish = std::function<void(std::size_t, Slot&)>;

    /// Starts `threads` workers on `kits` (none: each kit is prepared when it is taken),
    /// each kit finished with `finish` when given, by as many finishing threads.
    Preparer(const std::vector<fs::path>& kits, TemplateSheet& sheet, const BatchTuning& tuning, unsigned threads,
             Finish finish = {});
    ~Preparer();

    Preparer(const Preparer&) = delete;
    Preparer& operator=(const Preparer&) = delete;

    /// The prepared kit number `index`; kits are taken in order, each released after use.
    Slot& take(std::size_t index);
    /// True when kit `index` is prepared and finished already: take() would not wait.
    /// Kits prepared when taken (no workers) are never ready before.
    bool ready(std::size_t index);
    /// How many kits may be in hand at once.
    std::size_t capacity() const { return slots_.size(); }

    /// Prepares kit `index` again in its slot, now, and finishes it (its file changed since).
    void prepare_again(std::size_t index, Slot& slot) {
        prepare(index, slot, caller_buffers_);
        finish(index, slot);
    }

    void release(std::size_t index);

private:
    // Prepares the kit in `work`, the calling thread's buffers; its file's bytes and PNG
    // bytes then trade places with the slot's, whose kit is committed long since, so that
    // their memory serves the thread's next kit.
    void prepare(std::size_t index, Slot& slot, KitBuffers& work);
    void finish(std::size_t index, Slot& slot) {
        if (finish_) finish_(index, slot);
    }
    /// Marks the kit in `slot` ready for take().
    void hand_over(std::size_t index, Slot& slot);
    void work();
    void finish_queued();

    const std::vector<fs::path>& kits_;
    TemplateSheet& sheet_;
    const bool reuse_;
    const CodecChoice codecs_;
    const Finish finish_;
    std::vector<Slot> slots_;
    KitBuffers caller_buffers_;  ///< for kits prepared on the calling thread
    std::vector<std::thread> threads_;
    std::vector<std::thread> finishers_;
    std::mutex mutex_;
    std::deque<std::size_t> to_finish_;     ///< kits prepared, waiting for a finishing thread
    std::condition_variable finish_queued_;  ///< told when a kit is queued there
    std::condition_variable freed_;  ///< told, one worker at a time, when a slot is free
    std::size_t next_ = 0;
    std::size_t released_ = 0;
    bool stop_ = false;
};

}  // namespace varnick
