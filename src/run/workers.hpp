#pragma once
// The workers of a run: kits prepared ahead on threads, a few at a time, each in a slot of
// its own, and handed over strictly in collection order.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kit/kit_texture.hpp"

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
    std::size_t index = 0;
    bool ready = false;
};

/// Prepares kits ahead of the caller on worker threads, at most `slots` kits ahead, and
/// hands them over strictly in order. With no worker threads each kit is prepared when it
/// is taken.
class Preparer {
public:
    /// Starts `threads` workers on `kits` (none: each kit is prepared when it is taken).
    Preparer(const std::vector<fs::path>& kits, TemplateSheet& sheet, const BatchTuning& tuning, unsigned threads);
    ~Preparer();

    Preparer(const Preparer&) = delete;
    Preparer& operator=(const Preparer&) = delete;

    /// The prepared kit number `index`; kits are taken in order, each released after use.
    Slot& take(std::size_t index);

    /// Prepares kit `index` again in its slot, now (its file changed since).
    void prepare_again(std::size_t index, Slot& slot) { prepare(index, slot, caller_buffers_); }

    void release(std::size_t index);

private:
    // Prepares the kit in `work`, the calling thread's buffers; its file's bytes and PNG
    // bytes then trade places with the slot's, whose kit is committed long since, so that
    // their memory serves the thread's next kit.
    void prepare(std::size_t index, Slot& slot, KitBuffers& work);
    void work();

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

}  // namespace varnick
