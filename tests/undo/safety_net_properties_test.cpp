// The net under runs that keep their originals, on generated cases: uni trees with names
// of any allowed bytes (control characters, '%', every case of the suffixes, depths 0 to
// 4), with or without the user's own log.txt and text files with model lines, and
// sequences of runs into one of two folders of originals, stopped runs, edits and saves
// during a run, restores, stopped restores and two runs at once. After every step every
// content the user had is in the uni folder, in a folder of originals, or was named; at
// the end, where the user changed nothing, the restores give the tree back.
// RapidCheck shrinks a failure to its smallest tree and sequence; each one found is kept
// as a named row of the table test below.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <set>

#include "cli_outcome.hpp"
#include "kit_factory.hpp"
#include "platform/native_path.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::run_cli;
using test::write_bytes;

// What a generated file holds.
enum class Content { kit, other_kit, small_kit, text };

struct GeneratedFile {
    std::string path;  ///< below the uni folder, '/' between the parts
    Content content;
};

struct Step {
    enum Kind { run, stopped_run, edit, save_during_run, restore, stopped_restore, two_at_once, move_uni } kind;
    int folder = 0;  ///< which folder of originals, 0 or 1
    bool model0 = false;
    int at = 0;  ///< the file a stop or edit comes at
};

// A link or second name placed in the uni folder.
struct GeneratedLink {
    enum Kind {
        to_outside_kit,     ///< a kit that is a link to a kit outside the uni folder
        to_outside_folder,  ///< a team folder that is a link to a folder outside
        log_to_outside,     ///< log.txt a link to a file outside (a shell's start-up file)
        to_own_folder,      ///< a link to a folder of the uni folder itself
        hard_link,          ///< a second name of a generated file
        to_originals,       ///< a link to the first folder of originals
    } kind;
    std::string folder;  ///< where it goes, below the uni folder ("" for the top)
    int file = 0;        ///< which generated file or folder it names
};

struct Case {
    std::vector<GeneratedFile> files;
    bool users_log = false;
    std::vector<GeneratedLink> links;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << "files:";
    for (const GeneratedFile& f : c.files) out << " [" << f.path << "] " << static_cast<int>(f.content);
    out << (c.users_log ? "; the user's log.txt" : "") << "; links:";
    for (const GeneratedLink& l : c.links) out << " " << static_cast<int>(l.kind) << "[" << l.folder << "]#" << l.file;
    out << "; steps:";
    for (const Step& s : c.steps) {
        out << " "
            << "RsEeXxTM"[s.kind] << s.folder << (s.model0 ? "m" : "") << "@" << s.at;
    }
    return out;
}

// The bytes of each kind of content, made once.
const std::string& bytes_of(Content content) {
    static const std::map<Content, std::string> made = [] {
        test::TempDir dir;
        std::map<Content, std::string> out;
        const std::pair<Content, cv::Mat> images[] = {
            {Content::kit, factory::make_kit(1)},
            {Content::other_kit, factory::make_kit(2)},
            {Content::small_kit, cv::Mat(256, 256, CV_8UC4, cv::Scalar(30, 90, 160, 255))}};
        for (const auto& [content, image] : images) {
            factory::write_png(dir.path() / "k.png", image);
            out[content] = read_bytes(dir.path() / "k.png");
        }
        out[Content::text] = "name = x\r\nmodel = 28\r\ncollar = 1\r\n";
        return out;
    }();
    return made.at(content);
}

// A name part: not empty, not hidden, of bytes a file system allows.
rc::Gen<std::string> name_part() {
    static const std::string bytes = "aZ9 %-_$\\\t\n\x01\x1f\x7f\xc3\xa9\xff";
    return rc::gen::suchThat(rc::gen::container<std::string>(rc::gen::elementOf(bytes)), [](const std::string& s) {
        return !s.empty() && s.size() <= 8 && s[0] != '.' && s != "." && s != "..";
    });
}

rc::Gen<GeneratedFile> generated_file() {
    return rc::gen::exec([] {
        const int depth = *rc::gen::inRange(0, 5);
        std::string path;
        for (int i = 0; i < depth; ++i) path += *name_part() + "/";
        const Content content = *rc::gen::element(Content::kit, Content::other_kit, Content::small_kit, Content::text);
        const std::string suffix = content == Content::text
                                       ? std::string(".txt")
                                       : *rc::gen::element<std::string>(".png", ".PNG", ".Png", ".TXT", ".tXt");
        return GeneratedFile{path + *name_part() + suffix, content};
    });
}

rc::Gen<Step> step() {
    return rc::gen::exec([] {
        Step s;
        s.kind = *rc::gen::element(Step::run, Step::run, Step::stopped_run, Step::edit, Step::save_during_run,
                                   Step::restore, Step::stopped_restore, Step::two_at_once, Step::move_uni);
        s.folder = *rc::gen::inRange(0, 2);
        s.model0 = *rc::gen::arbitrary<bool>();
        s.at = *rc::gen::inRange(0, 6);
        return s;
    });
}

rc::Gen<GeneratedLink> generated_link() {
    return rc::gen::exec([] {
        GeneratedLink l;
        l.kind = *rc::gen::element(GeneratedLink::to_outside_kit, GeneratedLink::to_outside_folder,
                                   GeneratedLink::log_to_outside, GeneratedLink::to_own_folder,
                                   GeneratedLink::hard_link, GeneratedLink::to_originals);
        const int depth = *rc::gen::inRange(0, 3);
        for (int i = 0; i < depth; ++i) l.folder += (l.folder.empty() ? "" : "/") + *name_part();
        l.file = *rc::gen::inRange(0, 4);
        return l;
    });
}

rc::Gen<Case> generated_case() {
    return rc::gen::exec([] {
        Case c;
        c.files =
            *rc::gen::resize(4, rc::gen::nonEmpty(rc::gen::container<std::vector<GeneratedFile>>(generated_file())));
        c.users_log = *rc::gen::arbitrary<bool>();
        c.links = *rc::gen::resize(2, rc::gen::container<std::vector<GeneratedLink>>(generated_link()));
        c.steps = *rc::gen::resize(6, rc::gen::nonEmpty(rc::gen::container<std::vector<Step>>(step())));
        return c;
    });
}

// Stops a run once it has started `after` files; at `save`, saves a file first.
struct RunStop : BatchObserver {
    std::size_t after = SIZE_MAX;
    std::size_t save_at = SIZE_MAX;
    std::function<void()> save;
    void starting(std::size_t index, const fs::path&) override {
        if (index == save_at && save) save();
    }
    bool cancel_requested() override { return ++started > after; }
    std::size_t started = 0;
};

struct RestoreStop : RestoreObserver {
    std::size_t after;
    explicit RestoreStop(std::size_t n) : after(n) {}
    bool cancel_requested() override { return handled_ >= after; }
    void handled(std::size_t, const fs::path&, RestoreAction) override { ++handled_; }
    std::size_t handled_ = 0;
};

// One case played in a fresh folder.
class Play {
public:
    explicit Play(const Case& c) : case_(c) {
        factory::write_png(dir_.path() / kTemplateName, factory::make_template());
        fs::create_directories(uni_);
        for (const GeneratedFile& f : c.files) write(f.path, bytes_of(f.content));
        if (c.users_log) write("log.txt", "the user's own notes\r\n");
        factory::write_png(outside_ / "kit.png", factory::make_kit(3));
        factory::write_png(outside_ / "team" / "home.png", factory::make_kit(4));
        write_bytes(outside_ / ".bashrc", "echo hello\n");
        for (const GeneratedLink& l : c.links) place(l);
        outside_before_ = tree_of(outside_);
        initial_ = files_now();
        for (const auto& [path, bytes] : initial_) history_.insert({path, bytes});
    }

    // Plays every step, checking after each: what went wrong, or nothing.
    std::string play() {
        for (std::size_t i = 0; i < case_.steps.size(); ++i) {
            do_step(case_.steps[i]);
            if (tree_of(outside_) != outside_before_) {
                return "after step " + std::to_string(i + 1) + ": a file outside the uni folder changed; said:\n" +
                       said_;
            }
            if (!refused_.empty()) return "after step " + std::to_string(i + 1) + ": " + refused_;
            if (std::string lost = lost_content(); !lost.empty())
                return "after step " + std::to_string(i + 1) + ": " + lost;
        }
        return {};
    }

    /// True when the user changed nothing.
    bool untouched() const { return edits_ == 0; }

    // Restores each folder of originals, the one used last first: the tree comes back.
    // With both folders of originals used, each one's restore gives a file back only as
    // its own runs found it: runs of the two between each other leave a file that one
    // restore finds changed by the other's, which it leaves and names (nothing is lost:
    // the step checks say where every content is). So then a file not given back must
    // have been named by the last restores.
    std::string restores_give_the_tree_back() {
        const std::size_t said_before = said_.size();
        for (auto it = last_use_.rbegin(); it != last_use_.rend(); ++it) {
            said(run_cli({"--restore", folder(*it), "--to", uni_.string()}));
        }
        const std::string restores_said = said_.substr(said_before);
        const bool both = last_use_.size() > 1;
        const auto named = [&](const std::string& path) {
            return both && restores_said.find(fs::path(path).filename().string() + ": changed since the run") !=
                               std::string::npos;
        };
        std::string diff;
        const auto now = files_now();
        for (const auto& [path, bytes] : initial_) {
            if (!now.count(path)) {
                diff += "\n  missing [" + path + "]";
            } else if (now.at(path) != bytes && !named(path)) {
                diff += "\n  changed [" + path + "]";
            }
        }
        for (const auto& [path, bytes] : now) {
            if (!initial_.count(path) && !named(path)) diff += "\n  added [" + path + "]";
        }
        return diff.empty() ? diff : "the restores leave the tree changed:" + diff + "\nsaid:\n" + said_;
    }

private:
    std::string folder(int n) const { return (dir_.path() / (n == 0 ? "orig-a" : "orig-b")).string(); }

    // What stops a run whatever the user did before it: a log line that cannot name its
    // kit in the code page, and a link that leads out of the uni folder. A file changed
    // since an earlier run, by the user or by the other folder's runs, begins a new
    // generation of its original and stops nothing.
    // Once the uni folder was moved, a run into a folder of originals whose record names
    // it where it was is refused too (the restore is told where it is now).
    bool expected_refusal(const std::string& err) const {
        for (const char* why : {"is not text in code page", "which leads out of the uni folder",
                                "which leads into the folder of originals"}) {
            if (err.find(why) != std::string::npos) return true;
        }
        return moves_ > 0 && err.find("holds the originals of another uni folder") != std::string::npos;
    }

    // Places a generated link; one whose place is taken is left out.
    void place(const GeneratedLink& l) {
        const fs::path at = platform::join(uni_, platform::NativeString(l.folder.begin(), l.folder.end()));
        fs::create_directories(at);
        const auto& files = case_.files;
        const GeneratedFile& named = files[static_cast<std::size_t>(l.file) % files.size()];
        const fs::path file = uni_ / named.path;
        std::error_code ec;
        switch (l.kind) {
            case GeneratedLink::to_outside_kit:
                return fs::create_symlink(outside_ / "kit.png", at / "linked.png", ec);
            case GeneratedLink::to_outside_folder:
                return fs::create_directory_symlink(outside_ / "team", at / "linked team", ec);
            case GeneratedLink::log_to_outside:
                if (!fs::exists(fs::symlink_status(uni_ / "log.txt")))
                    fs::create_symlink(outside_ / ".bashrc", uni_ / "log.txt", ec);
                return;
            case GeneratedLink::to_own_folder:
                return fs::create_directory_symlink(file.parent_path(), at / "alias", ec);
            case GeneratedLink::hard_link:
                return fs::create_hard_link(file, at / ("second " + file.filename().string()), ec);
            case GeneratedLink::to_originals:
                return fs::create_directory_symlink(folder(0), at / "originals", ec);
        }
    }

    // Every file and link below `folder`, by its path: a file by its bytes, a link by
    // what it names (not followed).
    static std::map<std::string, std::string> tree_of(const fs::path& folder) {
        std::map<std::string, std::string> out;
        if (!fs::exists(folder)) return out;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string path = e.path().lexically_relative(folder).string();
            if (e.is_symlink()) {
                out.emplace(path, "a link to " + fs::read_symlink(e.path()).string());
            } else if (e.is_regular_file()) {
                out.emplace(path, read_bytes(e.path()));
            }
        }
        return out;
    }

    void write(const std::string& path, const std::string& bytes) {
        const fs::path at = platform::join(uni_, platform::NativeString(path.begin(), path.end()));
        fs::create_directories(at.parent_path());
        write_bytes(at, bytes);
    }

    std::vector<std::string> run_args(const Step& s) const {
        std::vector<std::string> args;
        if (s.model0) args.push_back("--model0");
        return {args.begin(), args.end()};
    }

    void used(int n) {
        last_use_.erase(std::remove(last_use_.begin(), last_use_.end(), n), last_use_.end());
        last_use_.push_back(n);
    }

    void run(const Step& s) {
        std::vector<std::string> args = run_args(s);
        args.insert(args.end(), {"--backup", folder(s.folder), uni_.string()});
        used(s.folder);
        const test::Outcome o = run_cli(args);
        said(o);
        // Every run does its whole work, whatever the user changed before it, but for the
        // refusals above.
        if (o.code != 0 && !expected_refusal(o.err)) {
            refused_ += "a run failed: " + o.err;
        }
    }

    void stopped_run(const Step& s, bool save) {
        BatchRequest request;
        request.folder_selected = platform::normal_folder(uni_);
        request.model0 = s.model0;
        request.backup_folder = platform::normal_folder(folder(s.folder));
        request.code_page = platform::CodePage("UTF-8");
        request.tuning.workers = 1;
        fs::create_directories(request.backup_folder);
        RunStop stop;
        if (save) {
            stop.save_at = static_cast<std::size_t>(s.at);
            stop.save = [&] { edit(s.at, s.model0, s.folder == 1); };
        } else {
            stop.after = static_cast<std::size_t>(s.at);
        }
        used(s.folder);
        said_ += run_batch(request, &stop).error + "\n";
    }

    // The user saves the file numbered `at` anew, as editors do: a new file renamed over it.
    // With `new_kit`, what they save is a new kit of the newer game's shape (an updated
    // kit, which the next run converts); else the file as it was with a few bytes added
    // (log.txt too: a note of their own).
    void edit(int at, bool new_kit, bool blind = false) {
        std::vector<std::string> files = kit_files();
        if (!new_kit && fs::is_regular_file(fs::symlink_status(uni_ / "log.txt"))) files.push_back("log.txt");
        if (files.empty()) return;
        const std::string& path = files[static_cast<std::size_t>(at) % files.size()];
        const fs::path file = uni_ / path;
        const std::string before = read_bytes(file);
        ++edits_;
        if (blind && !before.empty() && before.rfind("\x89PNG", 0) != 0) {
            // A save the stamp cannot see, as within a coarse clock's tick: in place, the
            // same size, the time given back.
            std::string saved = before;
            saved[0] = static_cast<char>(saved[0] ^ 0x20);
            struct stat st {};
            ::lstat(file.c_str(), &st);
            {
                std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
                out.write(saved.data(), static_cast<std::streamsize>(saved.size()));
            }
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, file.c_str(), times, 0);
            history_.erase({path, before});
            history_.insert({path, saved});
            return;
        }
        if (new_kit && before.rfind("\x89PNG", 0) == 0) {  // a kit stays a kit
            factory::write_png(dir_.path() / "saved", factory::make_kit(10 + edits_));
        } else {
            write_bytes(dir_.path() / "saved", before + "saved " + std::to_string(edits_) + "\r\n");
        }
        const std::string saved = read_bytes(dir_.path() / "saved");
        fs::rename(dir_.path() / "saved", file);
        // What the user saved over is theirs to lose; what they saved is now theirs.
        history_.erase({path, before});
        history_.insert({path, saved});
    }

    void do_step(const Step& s) {
        switch (s.kind) {
            case Step::run:
                return run(s);
            case Step::stopped_run:
                return stopped_run(s, false);
            case Step::save_during_run:
                return stopped_run(s, true);
            case Step::edit:
                return edit(s.at, s.model0, s.folder == 1);
            case Step::restore:
                return said(run_cli({"--restore", folder(s.folder), "--to", uni_.string()}));
            case Step::stopped_restore: {
                RestoreStop stop(static_cast<std::size_t>(s.at));
                const RestoreResult r = restore_run(platform::normal_folder(folder(s.folder)), false, &stop,
                                                    platform::normal_folder(uni_));
                for (const fs::path& left : r.left) said_ += left.string() + "\n";
                said_ += r.error + "\n";
                return;
            }
            case Step::move_uni: {  // renamed, as a kit maker tidies their folders
                const fs::path moved = dir_.path() / ("uni moved " + std::to_string(++moves_));
                fs::rename(uni_, moved);
                uni_ = moved;
                return;
            }
            case Step::two_at_once: {
                Step other = s;
                other.model0 = !s.model0;
                std::vector<std::string> a = run_args(s), b = run_args(other);
                for (auto* args : {&a, &b}) args->insert(args->end(), {"--backup", folder(s.folder), uni_.string()});
                used(s.folder);
                auto first = std::async(std::launch::async, [&] { return run_cli(a); });
                auto second = std::async(std::launch::async, [&] { return run_cli(b); });
                for (const test::Outcome& o : {first.get(), second.get()}) {
                    said(o);
                    if (o.code != 0 && o.err.find("in use") == std::string::npos && !expected_refusal(o.err)) {
                        refused_ += "a run beside another failed: " + o.err;
                    }
                }
                return;
            }
        }
    }

    void said(const test::Outcome& o) { said_ += o.out + o.err; }

    std::vector<std::string> kit_files() const {
        std::vector<std::string> out;
        for (const auto& [path, bytes] : files_now()) {
            if (path != "log.txt" && bytes.rfind("a link to ", 0) != 0) out.push_back(path);
        }
        return out;
    }

    std::map<std::string, std::string> files_now() const { return tree_of(uni_); }

    static std::set<std::string> contents_below(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& [path, bytes] : tree_of(folder)) out.insert(bytes);
        return out;
    }

    // A content the user had that is nowhere and was not named, or nothing.
    std::string lost_content() const {
        std::set<std::string> everywhere = contents_below(uni_);
        everywhere.merge(contents_below(folder(0)));
        everywhere.merge(contents_below(folder(1)));
        for (const auto& [path, bytes] : history_) {
            if (everywhere.count(bytes) != 0) continue;
            if (said_.find(fs::path(path).filename().string()) != std::string::npos) continue;
            return "a content of [" + path + "] is lost and was not named; said:\n" + said_;
        }
        return {};
    }

    const Case& case_;
    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    fs::path uni_ = dir_.path() / "uni";
    fs::path outside_ = dir_.path() / "home";  ///< what links lead out to
    std::map<std::string, std::string> outside_before_;
    std::map<std::string, std::string> initial_;
    std::set<std::pair<std::string, std::string>> history_;  ///< the user's contents, by file
    std::vector<int> last_use_;                              ///< the folders of originals used, the latest last
    std::string said_;
    std::string refused_;  ///< what a run refused although the user changed nothing
    int edits_ = 0;
    int moves_ = 0;
};

// What goes wrong in `c`, or nothing.
std::string problem_of(const Case& c) {
    Play play(c);
    std::string problem = play.play();
    if (problem.empty() && play.untouched()) problem = play.restores_give_the_tree_back();
    return problem;
}

// The cases the property has shrunk to, and the issue's own, kept as rows.
TEST(SafetyNetCases, EachShrunkCaseHolds) {
    const auto run = [](int folder, bool model0) { return Step{Step::run, folder, model0, 0}; };
    const auto restore = [](int folder) { return Step{Step::restore, folder, false, 0}; };
    const struct Row {
        const char* what;
        Case c;
    } rows[] = {
        {"a logged kit whose name the code page cannot hold",
         {{{"\xc3.png", Content::small_kit}}, false, {}, {run(0, false)}}},
        {"a team folder with a tab",
         {{{"a\tb/home.png", Content::kit}, {"c/home.png", Content::other_kit}},
          false,
          {},
          {run(0, true), restore(0)}}},
        {"a PNG named .TXT beside a text file",
         {{{"t/AWAY.TXT", Content::kit}, {"t/config.txt", Content::text}},
          true,
          {},
          {run(0, true), run(1, false), restore(1)}}},
        {"names with '%'",
         {{{"100% Lions/a%.png", Content::kit}, {"100% Lions/a%25.png", Content::other_kit}},
          false,
          {},
          {run(0, false), run(0, true)}}},
        {"two folders of originals, a stop between",
         {{{"x/home.png", Content::kit}, {"x/small.png", Content::small_kit}},
          true,
          {},
          {Step{Step::stopped_run, 1, true, 2}, run(0, false), Step{Step::stopped_restore, 0, false, 1},
           run(1, true)}}},
        {"links out of the uni folder: a kit, a team folder, log.txt",
         {{{"t/home.png", Content::kit}, {"t/small.png", Content::small_kit}},
          false,
          {{GeneratedLink::to_outside_kit, "t", 0},
           {GeneratedLink::to_outside_folder, "", 0},
           {GeneratedLink::log_to_outside, "", 0}},
          {run(0, false), run(0, true), restore(0)}}},
        {"a link to a team folder of its own, a second name, a link to the originals",
         {{{"t/home.png", Content::kit}, {"u/home.png", Content::other_kit}},
          true,
          {{GeneratedLink::to_own_folder, "", 0},
           {GeneratedLink::hard_link, "u", 1},
           {GeneratedLink::to_originals, "", 0}},
          {run(0, true), run(1, false), run(0, false), restore(1)}}},
        {"an updated kit and a note in the log between runs: each run goes on",
         {{{"t/home.png", Content::kit}, {"t/small.png", Content::small_kit}},
          false,
          {},
          {run(0, false), Step{Step::edit, 0, true, 0}, run(0, false), Step{Step::edit, 0, false, 1}, run(0, true),
           restore(0)}}},
        {"a save the stamp cannot see between runs, of a text file and the log",
         {{{"t/x.txt", Content::text}, {"t/small.png", Content::small_kit}},
          false,
          {},
          {run(0, true), Step{Step::edit, 1, false, 0}, run(0, true), Step{Step::edit, 1, false, 1}, run(0, false),
           Step{Step::save_during_run, 1, false, 0}, run(0, true), restore(0)}}},
        {"the uni folder moved, then a run from the library into the same folder of originals",
         {{{"t/home.png", Content::kit}, {"t/small.png", Content::small_kit}},
          false,
          {},
          {run(0, false), Step{Step::move_uni, 0, false, 0}, Step{Step::stopped_run, 0, false, 5},
           Step{Step::save_during_run, 0, false, 0}, restore(0)}}},
        {"the other folder's runs between two into one: what one restore finds changed by the other's is named",
         {{{"t/home.png", Content::kit}, {"t/small.png", Content::small_kit}, {"t/x.txt", Content::text}},
          true,
          {},
          {run(0, false), run(1, true), run(0, false), restore(0), restore(1)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(problem_of(row.c), "");
    }
}

RC_GTEST_PROP(SafetyNetProperties, NothingTheUserHadIsLostAndRestoresGiveTheTreeBack, ()) {
    const Case c = *generated_case();
    RC_TAG(c.steps.size());
    if (const std::string problem = problem_of(c); !problem.empty()) RC_FAIL(problem);
}

}  // namespace
}  // namespace varnick
