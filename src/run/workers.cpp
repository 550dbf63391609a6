#include "run/workers.hpp"

#include <utility>

#include "platform/cpus.hpp"

namespace varnick {

unsigned worker_threads(const BatchTuning& tuning) {
    const unsigned wanted = tuning.workers != 0 ? tuning.workers : platform::usable_cpus();
    return wanted <= 1 ? 0 : wanted;  // a single worker works inline, with no thread
}

Preparer::Preparer(const std::vector<fs::path>& kits, TemplateSheet& sheet, const BatchTuning& tuning, unsigned threads,
                   Finish finish)
    : kits_(kits),
      sheet_(sheet),
      reuse_(tuning.reuse_buffers),
      codecs_{!tuning.library_png_reader, !tuning.library_png_writer},
      finish_(std::move(finish)),
      // Room for every worker's kit and two more, so that a worker rarely waits while the
      // kit before it is renamed.
      slots_(threads == 0 ? 1 : threads + 2),
      caller_buffers_(codecs_) {
    for (Slot& slot : slots_) slot.buffers = KitBuffers(codecs_);
    // The finishing threads first: a worker may queue a kit for them at once.
    if (finish_ && threads > 0) {
        for (unsigned t = 0; t < threads; ++t) finishers_.emplace_back([this] { finish_queued(); });
    }
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
}

Preparer::~Preparer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    freed_.notify_all();
    finish_queued_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (std::thread& t : finishers_) t.join();
}

Slot& Preparer::take(std::size_t index) {
    Slot& slot = slots_[index % slots_.size()];
    if (threads_.empty()) {
        prepare(index, slot, caller_buffers_);
        finish(index, slot);
        return slot;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    slot.filled.wait(lock, [&] { return slot.ready && slot.index == index; });
    return slot;
}

bool Preparer::ready(std::size_t index) {
    if (threads_.empty() || index >= kits_.size()) return false;
    const Slot& slot = slots_[index % slots_.size()];
    std::lock_guard<std::mutex> lock(mutex_);
    return slot.ready && slot.index == index;
}

void Preparer::release(std::size_t index) {
    Slot& slot = slots_[index % slots_.size()];
    slot.ahead = {};  // new bytes never renamed over their kit go now
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.ready = false;
        released_ = index + 1;
    }
    freed_.notify_one();  // one slot is free: one worker can go on
}

void Preparer::prepare(std::size_t index, Slot& slot, KitBuffers& work) {
    if (!reuse_) work = KitBuffers(codecs_);
    slot.error = nullptr;
    slot.prepared.reset();
    slot.ahead = {};
    try {
        slot.prepared = convertir_kit_pes5(kits_[index], sheet_, work);
    } catch (...) {
        slot.error = std::current_exception();
    }
    std::swap(slot.buffers.file, work.file);
    std::swap(slot.buffers.png, work.png);
}

void Preparer::hand_over(std::size_t index, Slot& slot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.index = index;
        slot.ready = true;
    }
    slot.filled.notify_one();  // only the committing thread waits for a slot
}

void Preparer::finish_queued() {
    for (;;) {
        std::size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finish_queued_.wait(lock, [&] { return stop_ || !to_finish_.empty(); });
            if (stop_) return;  // what is not finished goes with its slot
            index = to_finish_.front();
            to_finish_.pop_front();
        }
        Slot& slot = slots_[index % slots_.size()];
        finish(index, slot);
        hand_over(index, slot);
    }
}

void Preparer::work() {
    KitBuffers buffers(codecs_);
    for (;;) {
        std::size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            freed_.wait(lock, [&] { return stop_ || next_ >= kits_.size() || next_ < released_ + slots_.size(); });
            if (stop_ || next_ >= kits_.size()) return;
            index = next_++;
        }
        Slot& slot = slots_[index % slots_.size()];
        prepare(index, slot, buffers);
        if (!finish_) {  // no finishing threads either
            hand_over(index, slot);
            continue;
        }
        // The disk's part on a finishing thread: this one goes on with the next kit.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            to_finish_.push_back(index);
        }
        finish_queued_.notify_one();
    }
}

}  // namespace varnick
