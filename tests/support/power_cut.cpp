/*
 * Keeps a model in memory of one folder's names and bytes and works out what a power cut could
 * leave of them. After a real call succeeds, its wrapper repeats the effect on the model, which
 * then keeps the trees a cut at that moment would leave; a flush copies the current state into the
 * durable one. start() loads the folder and begins recording, and stop() ends it with the trees
 * still there to fetch. Wrappers on different threads share the one model and change it under its
 * lock.
 */
#include "power_cut.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_unlinkat(int dir, const char* path, int flags);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_mkdirat(int dir, const char* path, mode_t mode);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_close(int fd);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_ftruncate(int fd, off_t size);
int __real_rename(const char* from, const char* to);
int __real_link(const char* from, const char* to);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __real_unlink(const char* path);
int __real_mkdir(const char* path, mode_t mode);
}

namespace varnick::test::power_cut {
namespace {

// A file or folder, kept apart from its names: several entries may lead to one node, and an
// unnamed file has one too. Nodes are not removed before the next start(), so the index a
// descriptor holds stays good after an unlink.
struct Node {
    bool folder = false;
    Bytes data, durable;                                  ///< a file's bytes, now and as last flushed
    std::map<std::string, int> entries, durable_entries;  ///< a folder's, now and as last flushed
};

struct Open {
    int node;
    std::uint64_t offset = 0;
    bool append = false;
};

// An empty file needs a real string, since a null pointer in a tree stands for a folder.
Bytes empty_bytes() { return std::make_shared<const std::string>(); }

// The model of the folder, the calls on it, and the trees a cut after each would leave.
struct Model {
    std::mutex mutex;
    bool recording = false;
    std::vector<std::string> roots;  ///< the folder's path, as given and with links resolved
    std::vector<Node> nodes;         ///< node 0 is the folder
    std::map<int, Open> open;
    std::size_t calls = 0;
    std::size_t writes = 0;    ///< writes below the folder since start()
    std::size_t full_at = 0;   ///< the write at which the disk fills (0: never)
    bool full = false;         ///< the disk is full: every write below the folder fails
    std::vector<Tree> cuts;
    std::vector<Tree> torn;  ///< the trees torn writes leave
    std::set<Tree> seen;

    // `path`'s parts below the folder, or nothing when it is not below it.
    std::optional<std::vector<std::string>> parts(const char* path) const {
        std::string whole = path;
        if (whole.empty()) return std::nullopt;
        if (whole[0] != '/') {
            char cwd[4096];
            if (!::getcwd(cwd, sizeof cwd)) return std::nullopt;
            whole = std::string(cwd) + "/" + whole;
        }
        const std::string normal = fs::path(whole).lexically_normal().string();
        for (const std::string& root : roots) {
            if (normal == root) return std::vector<std::string>{};
            if (normal.compare(0, root.size() + 1, root + "/") != 0) continue;
            std::vector<std::string> out;
            for (const auto& part : fs::path(normal.substr(root.size() + 1))) {
                if (!part.empty()) out.push_back(part.string());
            }
            return out;
        }
        return std::nullopt;
    }

    // The node at `path`'s parts, or -1.
    int find(const std::vector<std::string>& at) const {
        int node = 0;
        for (const std::string& part : at) {
            const auto it = nodes[node].entries.find(part);
            if (!nodes[node].folder || it == nodes[node].entries.end()) return -1;
            node = it->second;
        }
        return node;
    }

    // The folder holding `path` and the name in it, or -1.
    std::pair<int, std::string> parent(const char* path) const {
        const auto at = parts(path);
        if (!at || at->empty()) return {-1, {}};
        // For a/b.png below the folder this looks up a and returns its node with the name b.png,
        // which need not exist yet.
        std::vector<std::string> up(at->begin(), at->end() - 1);
        return {find(up), at->back()};
    }

    int add(bool folder) {
        Node node;
        node.folder = folder;
        node.data = node.durable = empty_bytes();
        nodes.push_back(node);
        return static_cast<int>(nodes.size() - 1);
    }

    // Adds everything below `node` to `tree`, taking names and bytes each from the current or the
    // flushed state. Folders get an entry of their own, so empty ones show too.
    void walk(int node, const std::string& below, bool durable_entries, bool durable_data, Tree& tree) const {
        const auto& entries = durable_entries ? nodes[node].durable_entries : nodes[node].entries;
        for (const auto& [name, child] : entries) {
            const std::string path = below.empty() ? name : below + "/" + name;
            if (nodes[child].folder) {
                tree.emplace(path, nullptr);
                walk(child, path, durable_entries, durable_data, tree);
            } else {
                tree.emplace(path, durable_data ? nodes[child].durable : nodes[child].data);
            }
        }
    }

    // After a call: the trees a cut now would leave.
    void cut_here() {
        ++calls;
        // Three outcomes: everything reached the disk; the names did, but the bytes only as last
        // flushed; or neither went beyond the last flush. A new file written with "abc" and
        // renamed onto a kit, all without a flush, gives the kit as "abc", as empty, and as it was
        // last flushed.
        for (const auto& [entries, data] : {std::pair{false, false}, {false, true}, {true, true}}) {
            Tree tree;
            walk(0, "", entries, data, tree);
            keep(std::move(tree));
        }
    }

    void keep(Tree tree, bool of_torn_write = false) {
        // Cuts and torn writes share `seen`, so a tree goes into the list that met it first and
        // not into the other.
        if (seen.insert(tree).second) (of_torn_write ? torn : cuts).push_back(std::move(tree));
    }

    // After a write of `size` bytes at `at` to `node`, which was `before`: the trees a cut
    // in the middle of it would leave (a torn write), with the write's first bytes on disk
    // and the rest as it was, or read back as zeros. At every byte of a short write (a
    // line); at 31 points spread over a long one.
    void tear(int node, const Bytes& before, std::uint64_t at, std::uint64_t size) {
        if (size < 2) return;
        // 100 bytes are cut after each of bytes 1 to 99; 1024 bytes every 32, from 32 to 992. Each
        // point gives two candidate trees, one for each kind of tail.
        const std::uint64_t step = size <= 512 ? 1 : size / 32;
        for (std::uint64_t k = step; k < size; k += step) {
            for (const bool zeros : {false, true}) {
                std::string torn = *nodes[node].data;
                for (std::uint64_t i = at + k; i < at + size; ++i) {
                    torn[i] = zeros ? '\0' : (i < before->size() ? (*before)[i] : '\0');
                }
                // Old bytes past the cut stay, but a file that was growing ends at it. With 4
                // bytes before and 6 appended, a cut after 2 leaves 6 bytes here; the zeros case
                // keeps all 10, the last four of them zero.
                if (!zeros && before->size() < at + size) torn.resize(std::max<std::uint64_t>(before->size(), at + k));
                Tree tree;
                const Bytes kept = nodes[node].data;
                nodes[node].data = std::make_shared<const std::string>(std::move(torn));
                walk(0, "", false, false, tree);
                nodes[node].data = kept;
                keep(std::move(tree), true);
            }
        }
    }

    void import(int node, const fs::path& folder) {
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            const int child = add(e.is_directory() && !e.is_symlink());
            if (nodes[child].folder) {
                import(child, e.path());
            } else {
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                // What is on disk at the start counts as flushed, bytes and names alike, so a cut
                // before any flush can give it back whole.
                nodes[child].data = nodes[child].durable = std::make_shared<const std::string>(bytes.str());
            }
            // Indexed afresh and not through a reference kept from before: add() and the inner
            // import may have moved the nodes.
            nodes[node].entries[name] = child;
            nodes[node].durable_entries[name] = child;
        }
    }
};

Model& model() {
    static Model m;
    return m;
}

// Runs `record` on the model after a successful call, while recording.
template <typename Record>
void note(Record record) {
    // The lock is held while `record` runs and the trees are built. It is not recursive, so a
    // record must not make a wrapped call. A record returns false when the call lies outside the
    // model or leaves nothing new to cut.
    Model& m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.recording) return;
    if (record(m)) m.cut_here();
}

}  // namespace

Tree read_tree(const fs::path& folder) {
    Model scratch;
    scratch.add(true);
    scratch.import(0, folder);
    Tree tree;
    scratch.walk(0, "", false, false, tree);
    return tree;
}

void write_tree(const fs::path& folder, const Tree& tree) {
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    for (const auto& [path, bytes] : tree) {
        const fs::path at = folder / path;
        if (!bytes) {
            fs::create_directories(at);
            continue;
        }
        fs::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
}

void start(const fs::path& folder) {
    Model& m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.nodes.clear();
    m.open.clear();
    m.cuts.clear();
    m.torn.clear();
    // full_at is left as it is, so fill_disk_at() may come before start(); stop() takes it back to
    // 0.
    m.writes = 0;
    m.full = false;
    m.seen.clear();
    m.calls = 0;
    // A caller may use either spelling of the folder, so paths are matched against both.
    m.roots = {fs::absolute(folder).lexically_normal().string(), fs::canonical(folder).string()};
    m.add(true);
    m.import(0, folder);
    m.recording = true;
    // This keeps the tree as it stands before the first call; the count then goes back to 0, as no
    // call has been made yet.
    m.cut_here();
    m.calls = 0;
}

void stop() {
    Model& m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The trees and the counts of calls and writes stay readable until the next start().
    m.recording = false;
    m.full_at = 0;
    m.full = false;
}

void fill_disk_at(std::size_t write) {
    std::lock_guard<std::mutex> lock(model().mutex);
    model().full_at = write;
}

std::size_t writes() {
    std::lock_guard<std::mutex> lock(model().mutex);
    return model().writes;
}

std::size_t calls() { return model().calls; }

std::vector<Tree> every_cut() {
    std::lock_guard<std::mutex> lock(model().mutex);
    return model().cuts;
}

std::vector<Tree> every_torn_write() {
    std::lock_guard<std::mutex> lock(model().mutex);
    return model().torn;
}

}  // namespace varnick::test::power_cut

using varnick::test::power_cut::Model;
using varnick::test::power_cut::model;
using varnick::test::power_cut::note;

namespace {

// Where an opened name is: the node there (or -1), and the folder and name it is made as.
struct Place {
    int node = -1;
    int folder = -1;
    std::string name;
};

// The folder node and name that `name` relative to the descriptor `dir` stands for, or -1.
std::pair<int, std::string> parent_at(Model& m, int dir, const char* name) {
    if (dir == AT_FDCWD || name[0] == '/') return m.parent(name);
    const auto it = m.open.find(dir);
    // A name relative to an open folder is followed only when it is a single part; one with a
    // slash gives -1 and the call is not recorded.
    if (it == m.open.end() || !m.nodes[it->second.node].folder || std::strchr(name, '/')) return {-1, {}};
    return {it->second.node, name};
}

// Notes the descriptor `fd` opened with `flags` at the place `find` gives (nothing when it
// is outside the model).
template <typename Find>
void opened(int fd, int flags, Find find) {
    note([&](Model& m) {
        const std::optional<Place> place = find(m);
        if (!place) return false;
        int at = place->node;
        // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; testing for any of
        // them would also match the opening of a folder. The path names the folder here, and the
        // new node takes its place.
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            at = m.add(false);  // no name yet
        } else if (at < 0 && (flags & O_CREAT)) {
            if (place->folder < 0) return false;
            at = m.add(false);
            m.nodes[place->folder].entries[place->name] = at;
        } else if (at >= 0 && (flags & O_TRUNC) && !m.nodes[at].folder) {
            // Only the current bytes are emptied; the flushed ones stay, so a cut can still bring
            // the old content back.
            m.nodes[at].data = varnick::test::power_cut::empty_bytes();
        }
        if (at < 0) return false;
        m.open[fd] = {at, 0, (flags & O_APPEND) != 0};
        // Opening an existing file with O_CREAT but no O_TRUNC changes nothing: it counts as a
        // call, but its trees have been seen. An unnamed file gives no cut, as no tree shows it
        // yet.
        return (flags & (O_CREAT | O_TRUNC)) != 0;
    });
}

mode_t mode_of(int flags, va_list args) {
    // The mode is passed only when a file may be created, and reading an argument that was not
    // passed is undefined. The bare __O_TMPFILE bit is tested because O_TMPFILE would match
    // O_DIRECTORY too.
    return (flags & (O_CREAT | __O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    const int fd = __real_open(path, flags, mode);
    if (fd < 0) return fd;
    opened(fd, flags, [&](Model& m) -> std::optional<Place> {
        const auto at = m.parts(path);
        if (!at) return std::nullopt;
        const auto [folder, name] = m.parent(path);
        return Place{m.find(*at), folder, name};
    });
    return fd;
}

// A name opened in a folder by its descriptor: one part below a folder the model knows.
int __wrap_openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (dir == AT_FDCWD || path[0] == '/') return __wrap_open(path, flags, mode);
    const int fd = __real_openat(dir, path, flags, mode);
    if (fd < 0) return fd;
    opened(fd, flags, [&](Model& m) -> std::optional<Place> {
        const auto it = m.open.find(dir);
        if (it == m.open.end() || !m.nodes[it->second.node].folder || std::strchr(path, '/')) return std::nullopt;
        const int folder = it->second.node;
        if (std::string_view(path) == ".") return Place{folder, -1, {}};
        const auto entry = m.nodes[folder].entries.find(path);
        return Place{entry == m.nodes[folder].entries.end() ? -1 : entry->second, folder, path};
    });
    return fd;
}

ssize_t __wrap_write(int fd, const void* data, size_t size) {
    // A disk that fills: the write it fills at is short (half of it goes), and every later
    // one fails, as ENOSPC ends them.
    std::size_t room = size;
    {
        Model& m = model();
        // This lock must be released before the write is noted, as note() takes it again.
        std::lock_guard<std::mutex> lock(m.mutex);
        if (m.recording && size > 0 && m.open.count(fd) != 0) {
            ++m.writes;
            if (m.full) {
                errno = ENOSPC;
                return -1;
            }
            // With full_at = 3, writes 1 and 2 go through whole, a third of 100 bytes writes 50
            // and returns 50, and the fourth fails with ENOSPC.
            if (m.full_at != 0 && m.writes == m.full_at) {
                m.full = true;
                room = size / 2;
                // Half of one byte is none, so this fails at once rather than return 0 for a write
                // that asked for something.
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
            }
        }
    }
    const ssize_t n = __real_write(fd, data, room);
    if (n <= 0) return n;
    note([&](Model& m) {
        const auto it = m.open.find(fd);
        if (it == m.open.end() || m.nodes[it->second.node].folder) return false;
        auto& node = m.nodes[it->second.node];
        // Byte strings are replaced and not changed in place: trees kept earlier share them, and
        // tear() needs the old one.
        const varnick::test::power_cut::Bytes before = node.data;
        std::string bytes = *node.data;
        // An append goes to the end whatever the offset. With "abcd" and offset 3, writing "XYZ"
        // without append grows the file to "abcXYZ" and moves the offset to 6.
        const std::uint64_t at = it->second.append ? bytes.size() : it->second.offset;
        if (bytes.size() < at + n) bytes.resize(at + n);
        bytes.replace(at, n, static_cast<const char*>(data), n);
        it->second.offset = at + n;
        node.data = std::make_shared<const std::string>(std::move(bytes));
        // tear() starts from the bytes as written, so it comes after node.data is set; note() then
        // adds the cut after the whole write.
        m.tear(it->second.node, before, at, static_cast<std::uint64_t>(n));
        return true;
    });
    return n;
}

int __wrap_close(int fd) {
    // Forgotten before the real close: once that returns, another thread's open may get the same
    // number, and a late erase would drop its entry.
    note([&](Model& m) {
        m.open.erase(fd);
        return false;
    });
    return __real_close(fd);
}

static int flushed(int fd, int rc) {
    if (rc != 0) return rc;
    note([&](Model& m) {
        const auto it = m.open.find(fd);
        if (it == m.open.end()) return false;
        auto& node = m.nodes[it->second.node];
        if (node.folder) {
            // Makes the names directly in this folder durable, but not the bytes behind them nor
            // the names in folders below. Flushing a file does the reverse, its bytes and not its
            // name, so a new file needs both to outlast the worst cut.
            node.durable_entries = node.entries;
        } else {
            node.durable = node.data;
        }
        return true;
    });
    return rc;
}

int __wrap_fsync(int fd) { return flushed(fd, __real_fsync(fd)); }
int __wrap_fdatasync(int fd) { return flushed(fd, __real_fdatasync(fd)); }

int __wrap_ftruncate(int fd, off_t size) {
    const int rc = __real_ftruncate(fd, size);
    if (rc != 0) return rc;
    note([&](Model& m) {
        const auto it = m.open.find(fd);
        if (it == m.open.end()) return false;
        auto& node = m.nodes[it->second.node];
        std::string bytes = *node.data;
        // Growing fills with zeros; the descriptor's offset stays where it was.
        bytes.resize(static_cast<std::size_t>(size));
        node.data = std::make_shared<const std::string>(std::move(bytes));
        return true;
    });
    return rc;
}

int __wrap_rename(const char* from, const char* to) {
    const int rc = __real_rename(from, to);
    if (rc != 0) return rc;
    note([&](Model& m) {
        const auto [a, a_name] = m.parent(from);
        const auto [b, b_name] = m.parent(to);
        if (a < 0 || b < 0) return false;
        // Only the current names change. A target that existed loses its entry here but stays
        // among the flushed names until its folder is flushed, so a cut may bring it back.
        const int node = m.nodes[a].entries.at(a_name);
        m.nodes[a].entries.erase(a_name);
        m.nodes[b].entries[b_name] = node;
        return true;
    });
    return rc;
}

// `to` (relative to `to_dir`) made a new name of `node`.
static bool linked(Model& m, int node, const char* to, int to_dir = AT_FDCWD) {
    const auto [folder, name] = parent_at(m, to_dir, to);
    if (node < 0 || folder < 0) return false;
    // Both names lead to one node, so a write or flush through either shows under both.
    m.nodes[folder].entries[name] = node;
    return true;
}

int __wrap_link(const char* from, const char* to) {
    const int rc = __real_link(from, to);
    if (rc == 0) {
        note([&](Model& m) {
            const auto at = m.parts(from);
            return at && linked(m, m.find(*at), to);
        });
    }
    return rc;
}

int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    const int rc = __real_linkat(from_dir, from, to_dir, to, flags);
    if (rc == 0) {
        note([&](Model& m) {
            constexpr std::string_view kSelf = "/proc/self/fd/";
            // An unnamed file gets its name through /proc/self/fd/N, where N leads to the node by
            // way of the open descriptors. A link from another source is not recorded.
            if (std::string_view(from).substr(0, kSelf.size()) != kSelf) return false;
            const auto it = m.open.find(std::atoi(from + kSelf.size()));
            return it != m.open.end() && linked(m, it->second.node, to, to_dir);
        });
    }
    return rc;
}

int __wrap_unlink(const char* path) {
    const int rc = __real_unlink(path);
    if (rc == 0) {
        note([&](Model& m) {
            const auto [folder, name] = m.parent(path);
            if (folder < 0) return false;
            m.nodes[folder].entries.erase(name);
            return true;
        });
    }
    return rc;
}

// A rename relative to folders held open.
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
    const int rc = __real_renameat(from_dir, from, to_dir, to);
    if (rc != 0) return rc;
    note([&](Model& m) {
        const auto [a, a_name] = parent_at(m, from_dir, from);
        const auto [b, b_name] = parent_at(m, to_dir, to);
        // A source name the model does not hold leaves it unchanged and gives no cut.
        if (a < 0 || b < 0 || m.nodes[a].entries.count(a_name) == 0) return false;
        const int node = m.nodes[a].entries.at(a_name);
        m.nodes[a].entries.erase(a_name);
        m.nodes[b].entries[b_name] = node;
        return true;
    });
    return rc;
}

int __wrap_unlinkat(int dir, const char* path, int flags) {
    const int rc = __real_unlinkat(dir, path, flags);
    if (rc == 0) {
        note([&](Model& m) {
            const auto it = m.open.find(dir);
            // Only names in a folder held open are recorded; AT_FDCWD is not among the
            // descriptors. `flags` plays no part, so a removed folder goes the same way as a file.
            if (it == m.open.end() || !m.nodes[it->second.node].folder) return false;
            return m.nodes[it->second.node].entries.erase(path) != 0;
        });
    }
    return rc;
}

int __wrap_mkdirat(int dir, const char* path, mode_t mode) {
    const int rc = __real_mkdirat(dir, path, mode);
    if (rc == 0) {
        note([&](Model& m) {
            const auto [folder, name] = parent_at(m, dir, path);
            if (folder < 0) return false;
            // The right side is evaluated first, so add() has finished moving the nodes before the
            // left side looks into them.
            m.nodes[folder].entries[name] = m.add(true);
            return true;
        });
    }
    return rc;
}

int __wrap_mkdir(const char* path, mode_t mode) {
    const int rc = __real_mkdir(path, mode);
    if (rc == 0) {
        note([&](Model& m) {
            const auto [folder, name] = m.parent(path);
            if (folder < 0) return false;
            const int made = m.add(true);
            // The new folder has neither a flushed name nor flushed entries, so a cut can lose it
            // until the folder above is flushed.
            m.nodes[folder].entries[name] = made;
            return true;
        });
    }
    return rc;
}

}  // extern "C"
