#include "flush_wrap.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <utility>

extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);

namespace varnick::test::flushes {

int failing = 0;
int count = 0;
std::vector<Flush> seen;
std::function<void()> before_next_file_flush;

FileKey id_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}

namespace {

std::mutex the_lock;

}  // namespace

std::vector<Flush> seen_now() {
    std::lock_guard<std::mutex> lock(the_lock);
    return seen;
}

namespace {

// Notes a flush, and fails it while failures are asked for; flushes from the run's workers
// are seen one at a time, in the order they come.
int flush_with(int (*real)(int), int fd) {
    std::function<void()> before;
    {
        std::lock_guard<std::mutex> lock(the_lock);
        ++count;
        struct stat st {};
        if (::fstat(fd, &st) == 0) seen.push_back({S_ISDIR(st.st_mode), {st.st_dev, st.st_ino}});
        if (before_next_file_flush && !S_ISDIR(st.st_mode)) before = std::exchange(before_next_file_flush, nullptr);
    }
    if (before) before();
    {
        std::lock_guard<std::mutex> lock(the_lock);
        if (failing > 0) {
            --failing;
            errno = EIO;
            return -1;
        }
    }
    return real(fd);
}

}  // namespace
}  // namespace varnick::test::flushes

extern "C" int __wrap_fsync(int fd) { return varnick::test::flushes::flush_with(__real_fsync, fd); }
// The record of a run is flushed line by line with fdatasync.
extern "C" int __wrap_fdatasync(int fd) { return varnick::test::flushes::flush_with(__real_fdatasync, fd); }
