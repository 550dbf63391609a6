#include "platform/files.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/files_detail.hpp"

namespace varnick::platform {

void read_file_into(const fs::path& path, Bytes& out, FileStamp* stamp) {
    // `out` is reused from kit to kit: it never keeps an earlier file's bytes, also when
    // this read fails part-way. It is not emptied first: the read overwrites as many bytes
    // as it keeps, and clearing a kit's worth of memory for every kit cost more than that.
    try {
        read_whole_file(path, out, stamp);
    } catch (...) {
        out.clear();
        throw;
    }
}

FileChanged::FileChanged(const fs::path& path)
    : std::runtime_error("'" + display(path) +
                         "' changed while the run worked on it (saved by another program?); it was left as it is") {}

FolderInUse::FolderInUse(const fs::path& folder)
    : std::runtime_error("the folder '" + display(folder) +
                         "' is in use by another run or restore of Varnick; nothing was changed: wait until it ends") {}

void check_as_read(const fs::path& path, const fs::path& target, const AsRead& read) {
    if (file_stamp(target) != read.stamp) throw FileChanged(path);
    if (!read.bytes) return;
    bool same = false;
    try {
        InFile in(target);
        same = holds_bytes([&](unsigned char* piece, std::size_t room) { return in.read(piece, room); }, *read.bytes);
    } catch (const std::exception&) {
        same = false;
    }
    if (!same) throw FileChanged(path);
}

bool holds_bytes(const std::function<std::size_t(unsigned char*, std::size_t)>& read_some, const Bytes& expected) {
    // Compared piece by piece through one small buffer: no kit's worth of memory (and of
    // page faults) for every kit, and a difference ends the read at once.
    unsigned char piece[64 * 1024];
    std::size_t at = 0;
    for (std::size_t n; (n = read_some(piece, sizeof piece)) > 0; at += n) {
        if (n > expected.size() - at || std::memcmp(piece, expected.data() + at, n) != 0) return false;
    }
    return at == expected.size();
}

namespace {

constexpr std::string_view kTempLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

NativeString temp_name_candidate() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTempLetters.size() - 1);
    NativeString name(kTempPrefix.begin(), kTempPrefix.end());
    for (std::size_t i = 0; i < kTempSuffixLength; ++i) {
        name += static_cast<NativeString::value_type>(kTempLetters[pick(random)]);
    }
    return name;
}

bool is_temp_name(const NativeString& name) {
    if (name.size() != kTempPrefix.size() + kTempSuffixLength) return false;
    for (std::size_t i = 0; i < kTempPrefix.size(); ++i) {
        if (name[i] != static_cast<NativeString::value_type>(kTempPrefix[i])) return false;
    }
    for (std::size_t i = kTempPrefix.size(); i < name.size(); ++i) {
        const auto c = name[i];
        if (static_cast<unsigned long>(c) > 0x7f || kTempLetters.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

void read_to_end(Bytes& out, std::size_t expected,
                 const std::function<std::size_t(unsigned char*, std::size_t)>& read_some) {
    out.resize(expected);  // only room beyond the earlier size is cleared
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(got + 4096);  // the file may have grown
        const std::size_t n = read_some(out.data() + got, out.size() - got);
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
}

void FolderSyncs::add(const NativeString& folder) noexcept {
    if (folder == last_) return;
    try {
        if (std::find(pending_.begin(), pending_.end(), folder) == pending_.end()) pending_.push_back(folder);
        last_ = folder;
    } catch (...) {
        flush_folder(folder);  // the file is replaced already: never report that as a failure
    }
}

void side_by_side(std::size_t count, const std::function<void(std::size_t)>& each) noexcept {
    // A few threads: a disk takes flushes of several folders at once.
    constexpr std::size_t most = 8;
    std::vector<std::thread> threads;
    std::atomic<std::size_t> next{0};
    const auto some = [&] {
        for (std::size_t i = next++; i < count; i = next++) each(i);
    };
    try {
        for (std::size_t t = 1; t < std::min(most, count); ++t) threads.emplace_back(some);
    } catch (...) {
        // No more threads: the others and this one do them all.
    }
    some();
    for (std::thread& t : threads) t.join();
}

void FolderSyncs::sync() noexcept {
    side_by_side(pending_.size(), [&](std::size_t i) { flush_folder(pending_[i]); });
    pending_.clear();
    last_.clear();
}

Bytes read_file(const fs::path& path) {
    Bytes bytes;
    read_file_into(path, bytes);
    return bytes;
}

}  // namespace varnick::platform
