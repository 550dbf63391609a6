/*
 * Makes a chosen flush or rename fail with EIO without reaching the real call. The setters put a
 * folder or file path, made canonical, into one shared record; a wrapped call then works out the
 * path it acts on and compares it under the record's lock. A setting stays until it is replaced or
 * cleared, except that a counted flush fails once and lets later ones through.
 */
#include "fault_wrap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);
extern "C" int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);

namespace varnick::test::faults {
namespace {

struct Faults {
    std::mutex mutex;
    std::string flush_folder;
    std::string rename_target;
    std::string counted_file;
    int counted_left = 0;  ///< flushes of counted_file to let through, plus one
};

Faults& faults() {
    static Faults f;
    return f;
}

// What the descriptor `fd` is open on, as the system names it (" (deleted)" taken off: a
// file with no name yet is named by its folder and its number).
std::string path_of(int fd) {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the length it returns.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

bool fails_flush(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.flush_folder.empty() && f.counted_file.empty()) return false;
    const std::string path = path_of(fd);
    if (!f.flush_folder.empty() && fs::path(path).parent_path() == fs::path(f.flush_folder)) return true;
    // The count goes down only on flushes of this very file. With nth = 2 the first takes it to 1
    // and passes, the second takes it to 0 and fails, and later ones find it at 0 and pass.
    return !f.counted_file.empty() && path == f.counted_file && f.counted_left > 0 && --f.counted_left == 0;
}

int flush(int (*real)(int), int fd) {
    if (fails_flush(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

}  // namespace

void fail_file_flushes_in(const fs::path& folder) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    // The system reports a descriptor's path with links resolved, so the folder is resolved too;
    // weakly_canonical also takes a path whose end does not exist yet.
    faults().flush_folder = folder.empty() ? std::string() : fs::weakly_canonical(folder).string();
}

void fail_renames_onto(const fs::path& file) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    faults().rename_target = file.empty() ? std::string() : fs::weakly_canonical(file).string();
}

void fail_flush_of(const fs::path& file, int nth) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    faults().counted_file = nth == 0 ? std::string() : fs::weakly_canonical(file).string();
    faults().counted_left = nth;
}

void clear() {
    fail_file_flushes_in({});
    fail_renames_onto({});
    fail_flush_of({}, 0);
}

}  // namespace varnick::test::faults

using varnick::test::faults::faults;

extern "C" int __wrap_fsync(int fd) { return varnick::test::faults::flush(__real_fsync, fd); }
extern "C" int __wrap_fdatasync(int fd) { return varnick::test::faults::flush(__real_fdatasync, fd); }

extern "C" int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
    {
        // The block ends the lock before the real rename, so other threads do not wait for the
        // disk.
        auto& f = faults();
        std::lock_guard<std::mutex> lock(f.mutex);
        if (!f.rename_target.empty()) {
            const std::string folder = to_dir == AT_FDCWD ? std::string() : varnick::test::faults::path_of(to_dir);
            const std::filesystem::path target = folder.empty() ? std::filesystem::path(to) : std::filesystem::path(folder) / to;
            if (target == std::filesystem::path(f.rename_target)) {
                errno = EIO;
                return -1;
            }
        }
    }
    return __real_renameat(from_dir, from, to_dir, to);
}
