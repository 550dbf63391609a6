/*
 * Stands between the program and the two calls that set a file's mode and times. Each call asks
 * the system which path its descriptor is open on; below the chosen folder the mode or times are
 * made coarse before the real call, and elsewhere they pass through as given.
 */
#include "coarse_fs_wrap.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int __real_fchmod(int fd, mode_t mode);
extern "C" int __real_futimens(int fd, const struct timespec times[2]);

namespace varnick::test::coarse {

std::filesystem::path below;

}  // namespace varnick::test::coarse

namespace {

// True when the open file `fd` is below the coarse folder (an unnamed file too: its
// folder's path with "/#N (deleted)").
bool coarse(int fd) {
    const std::string folder = varnick::test::coarse::below.string();
    if (folder.empty()) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string path(target, static_cast<std::size_t>(n));
    // The slash check keeps a neighbour out: with the folder /t/a, /t/a/x is below it and /t/ab is
    // not.
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

extern "C" int __wrap_fchmod(int fd, mode_t mode) { return __real_fchmod(fd, coarse(fd) ? 0777 : mode); }

extern "C" int __wrap_futimens(int fd, const struct timespec times[2]) {
    if (!coarse(fd) || times == nullptr) return __real_futimens(fd, times);
    struct timespec cut[2] = {times[0], times[1]};
    for (struct timespec& t : cut) {
        if (t.tv_nsec == UTIME_OMIT || t.tv_nsec == UTIME_NOW) continue;
        // An odd second drops to the even one before it: 1001.7 becomes 1000.0.
        t.tv_sec -= t.tv_sec % 2;
        t.tv_nsec = 0;
    }
    return __real_futimens(fd, cut);
}
