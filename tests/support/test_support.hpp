#pragma once
// Helpers shared by the tests: temporary folders, whole-file access, the working folder.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace varnick::test {

namespace fs = std::filesystem;

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

/// Makes `folder` the working folder until destroyed.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder);
    ~WorkingFolder();

private:
    fs::path previous_;
};

std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::string& bytes);

/// Rewrites the kit text file `file` in place as a run does (convertir_txt, then the file
/// replaced whole); throws as convertir_txt does, leaving the file as it was.
void rewrite_text_file(const fs::path& file, const std::string& code_page);

/// Names in `folder` that start with `prefix` (left-over temporary files).
std::vector<std::string> names_starting_with(const fs::path& folder, const std::string& prefix);

/// Every entry below `folder`, at any depth, whose name begins with a dot (a temporary
/// file left behind).
std::vector<fs::path> hidden_files(const fs::path& folder);

#ifndef _WIN32
/// Names of the entries of `folder` in the order the file system lists them (read with
/// the system's own call, independently of the code under test).
std::vector<std::string> listing_order(const fs::path& folder);

/// Runs `command` with the shell and returns its exit status; what it writes to its
/// standard output is appended to `output`.
int run_shell(const std::string& command, std::string& output);

/// Runs `body` on a new thread allowed on only the first `cpus` of the CPUs this process
/// may use, as `taskset` would allow a whole program. False, with `body` not run, where
/// the process may use fewer.
bool on_first_cpus(unsigned cpus, const std::function<void()>& body);

/// Runs `body` in a child process without root's right to ignore file permissions, so
/// read-only files behave as for a user. Returns the child's exit status.
int run_unprivileged(const std::function<int()>& body);

/// Everything below `folder` that putting a run back must give back: each folder by name
/// (with `folder_times`, with its modification time, `folder` itself included), each file
/// with its bytes (their size and hash, for a readable failure), permissions and
/// modification time (to the nanosecond).
std::map<std::string, std::string> tree_state(const fs::path& folder, bool folder_times = false);
#endif

}  // namespace varnick::test
