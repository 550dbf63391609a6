/*
 * Gives tests disposable folders, a temporary change of working folder, whole-file reads and
 * writes, and ways to run code through a shell, on fewer CPUs or with fewer rights. The two
 * classes change the file system or the process in their constructors and undo it in their
 * destructors, so scope decides the order. tree_state builds on read_bytes to turn a folder into a
 * map that can be compared between two moments. The parts that need POSIX or Linux calls are left
 * out on Windows.
 */
#include "test_support.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "kit/model_setting.hpp"
#include "platform/files.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace varnick::test {

TempDir::TempDir() {
    // Shared by every TempDir of the process and seeded once. create_directory returns false when
    // the folder already exists, and another number is then drawn.
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("varnick-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // Errors go to ec, since an exception leaving a destructor would end the process.
    std::error_code ec;
    // Tests may leave read-only folders behind; make everything removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Must come before the increment, which opens this folder to go down into it and would
        // fail without the rights to do so.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

// Declare it after the TempDir it enters: it is then destroyed first, and the folder is left
// before it is removed.
WorkingFolder::WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
WorkingFolder::~WorkingFolder() { fs::current_path(previous_); }

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // An empty file sets the fail bit of out here, but str() still gives the empty string.
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

#ifndef _WIN32
std::vector<std::string> listing_order(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

#endif

void rewrite_text_file(const fs::path& file, const std::string& code_page) {
    // The conversion is an argument, so it finishes or throws before replace_file starts.
    platform::replace_file(file, convertir_txt(file, platform::CodePage(code_page)).text);
}

std::vector<std::string> names_starting_with(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

std::vector<fs::path> hidden_files(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().rfind('.', 0) == 0) found.push_back(entry.path());
    }
    return found;
}

#ifndef _WIN32

int run_shell(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    return WEXITSTATUS(pclose(pipe));
}

bool on_first_cpus(unsigned cpus, const std::function<void()>& body) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || unsigned(CPU_COUNT(&allowed)) < cpus) return false;
    cpu_set_t first;
    CPU_ZERO(&first);
    // Allowed CPUs need not start at 0 or be adjacent: with 2, 3, 6 and 7 allowed and cpus 2,
    // first holds 2 and 3.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && unsigned(taken) < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &first), ++taken;
    }
    bool pinned = false;
    // A thread of its own leaves the caller's CPU set unchanged; pinned is read only after the
    // join.
    std::thread thread([&] {
        pinned = sched_setaffinity(0, sizeof first, &first) == 0;  // this thread alone
        if (pinned) body();
    });
    thread.join();
    return pinned;
}

int run_unprivileged(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        // No group of root's either: run through sudo, root keeps group 0 as a supplementary
        // group, which would let the child in by the group's bits of root's files.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        // _exit skips the destructors and exit handlers copied from the parent, which would
        // otherwise remove its temporary folders. Only the low 8 bits reach the parent: 256
        // arrives as 0.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

#endif

#ifndef _WIN32
namespace {

std::string time_of(const struct stat& st) {
    // Good for equality only: the nanoseconds are not padded, so 5 s and 7 ns gives 5.7.
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

std::map<std::string, std::string> tree_state(const fs::path& folder, bool folder_times) {
    std::map<std::string, std::string> state;
    struct stat top {};
    if (folder_times && ::lstat(folder.c_str(), &top) == 0) state["."] = "folder, time " + time_of(top);
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) {
            state[name] = "unreadable";
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            state[name] = folder_times ? "folder, time " + time_of(st) : "folder";
            continue;
        }
        const std::string bytes = read_bytes(e.path());
        // The mode is decimal and includes the file type: a regular file with 0640 shows 33184.
        // std::hash is only sure to repeat within one run of the program, so states must not be
        // stored for a later one.
        state[name] = "mode " + std::to_string(st.st_mode) + ", time " + time_of(st) + ", " +
                      std::to_string(bytes.size()) + " bytes hashing to " +
                      std::to_string(std::hash<std::string>{}(bytes));
    }
    return state;
}
#endif

}  // namespace varnick::test
