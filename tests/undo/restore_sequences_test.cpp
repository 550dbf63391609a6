// One folder of originals through any sequence of runs, edits, restores and stops: every
// content a file had before a run is afterwards in the uni folder, in the folder of
// originals, or named. A record that no run can have written is refused whole, before
// anything changes; no link leads a restore or a run's originals out of their folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "cli_outcome.hpp"
#include "kit_factory.hpp"
#include "platform/native_path.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"
#include "undo/journal.hpp"
#include "undo/run_record.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::read_bytes;
using test::run_cli;
using test::tree_state;
using test::write_bytes;

// The bytes of every regular file below `folder` (links not followed).
std::set<std::string> contents_below(const fs::path& folder) {
    std::set<std::string> contents;
    if (!fs::exists(folder)) return contents;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file() && !e.is_symlink()) contents.insert(read_bytes(e.path()));
    }
    return contents;
}

class StopAfterRun : public BatchObserver {
public:
    explicit StopAfterRun(std::size_t files) : files_(files) {}
    void starting(std::size_t index, const fs::path&) override { started_ = index + 1; }
    bool cancel_requested() override { return started_ >= files_; }

private:
    std::size_t files_;
    std::size_t started_ = 0;
};

class StopAfterRestore : public RestoreObserver {
public:
    explicit StopAfterRestore(std::size_t files) : files_(files) {}
    void handled(std::size_t index, const fs::path&, RestoreAction) override { handled_ = index + 1; }
    bool cancel_requested() override { return handled_ >= files_; }

private:
    std::size_t files_;
    std::size_t handled_ = 0;
};

class RestoreSequences : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_ / "uni");
    }

    // One step of a sequence, by its letter (see the table below).
    void step(char letter) {
        switch (letter) {
            case 'R':
            case 'M':
                remember();
                say(run_cli(letter == 'M' ? std::vector<std::string>{"--model0", "--backup", "originals", "uni"}
                                          : std::vector<std::string>{"--backup", "originals", "uni"}));
                note_outputs();
                break;
            case 's': {
                remember();
                BatchRequest request;
                request.folder_selected = platform::normal_folder("uni");
                request.model0 = true;
                request.backup_folder = platform::normal_folder("originals");
                fs::create_directories("originals");
                StopAfterRun stop(3);
                said_ += run_batch(request, &stop).error;
                note_outputs();
                break;
            }
            case 'S': {  // the user saves a kit right before the run replaces it, its change recorded
                remember();
                bool saved = false;
                Journal::set_seam([&](Journal::Step at, const fs::path& file) {
                    if (at != Journal::Step::rename || file.filename() != "home.png" ||
                        file.parent_path().filename() != "001 Lions FC" || saved) {
                        return;
                    }
                    factory::write_png(file, factory::make_kit(78));
                    saved_kit_ = read_bytes(file);
                    saved = true;
                    history_.emplace("001 Lions FC/home.png", saved_kit_);
                });
                say(run_cli({"--backup", "originals", "uni"}));
                Journal::set_seam({});
                note_outputs();
                break;
            }
            case 'x':
                say(run_cli({"--restore", "originals"}));
                break;
            case 'r': {
                StopAfterRestore stop(2);
                for (const fs::path& left : restore_run(platform::normal_folder("originals"), false, &stop).left) {
                    said_ += left.string() + "\n";
                }
                break;
            }
            case 'E':  // the user saves a new kit of the newer game's shape
                factory::write_png("uni/001 Lions FC/home.png", factory::make_kit(77 + int(saves_++)));
                saved_kit_ = read_bytes("uni/001 Lions FC/home.png");
                break;
            case 'L':
                write_bytes("uni/log.txt", "the user's own notes\r\n");
                break;
            case 'K':  // log.txt's original written, the run stopped before recording it
                fs::copy_file("uni/log.txt", "originals/log.txt");
                break;
            case 'U':  // a file of the user's where an original would go
                write_bytes("originals/001 Lions FC/home.png", "an unrelated file");
                break;
            default:
                FAIL() << "no step '" << letter << "'";
        }
    }

    std::map<std::string, std::string> files_now() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator("uni")) {
            if (e.is_regular_file()) files.emplace(e.path().lexically_relative("uni").string(), read_bytes(e.path()));
        }
        return files;
    }
    // Every file's content now, before a run changes anything; what a run wrote is not
    // the user's (a restore undoes the runs, and running again makes it again).
    void remember() {
        before_run_ = files_now();
        for (const auto& [name, bytes] : before_run_) {
            if (outputs_.count(bytes) == 0) history_.emplace(name, bytes);
        }
    }
    void note_outputs() {
        for (const auto& [name, bytes] : files_now()) {
            const auto was = before_run_.find(name);
            if (was == before_run_.end() || was->second != bytes) outputs_.insert(bytes);
        }
    }
    void say(const Outcome& o) { said_ += o.out + o.err; }

    // Each content remembered is in the uni folder or the folder of originals, or the
    // file that held it was named.
    void expect_nothing_lost() {
        std::set<std::string> everywhere = contents_below("uni");
        everywhere.merge(contents_below("originals"));
        for (const auto& [name, bytes] : history_) {
            if (everywhere.count(bytes) == 0) {
                EXPECT_NE(said_.find(name), std::string::npos)
                    << "a content of " << name << " is lost and was not named; said:\n"
                    << said_;
            }
        }
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    std::multimap<std::string, std::string> history_;  ///< the user's contents, by file
    std::map<std::string, std::string> before_run_;    ///< the files before the latest run
    std::set<std::string> outputs_;                    ///< what the runs wrote
    std::string said_;
    std::string saved_kit_;  ///< what step 'E' or 'S' saved last
    std::size_t saves_ = 0;
};

TEST_F(RestoreSequences, EveryEarlierContentIsPresentOrNamed) {
    struct Case {
        const char* what;
        const char* steps;  // R run, M run --model0, s run stopped, S run with a kit saved as it
                            // was replaced, x restore, r restore stopped, E kit saved, L log.txt
                            // written, K log.txt's original kept unrecorded, U unrelated file in
                            // the folder
        const char* says;   // what the sequence must have said, if anything
        const char* home;   // what 001 Lions FC/home.png holds at the end, if it matters
        const char* log;    // what log.txt holds at the end, if it matters
    };
    const std::string user_log = "the user's own notes\r\n";
    for (const Case& c : {
             Case{"a run, a restore, a run, a restore", "RxRx", "", nullptr, nullptr},
             // A file changed since the runs begins a generation of its own: the run goes on,
             // and the restore gives the user's save back.
             Case{"a kit saved after a restore, then a run", "RxERx", "", "kit", nullptr},
             Case{"a kit saved between two runs", "RERx", "", "kit", nullptr},
             Case{"a kit saved between runs, twice", "RERERx", "", "kit", nullptr},
             Case{"a kit saved while a run replaced it, then a run", "SRx", "changed", "kit", nullptr},
             Case{"a kit saved while a run replaced it, a run and one more", "SRMx", "changed", "kit", nullptr},
             Case{"the user's log.txt between two runs", "RxLRx", "", nullptr, "user"},
             Case{"the user's log.txt after a run", "RLRx", "", nullptr, "user"},
             Case{"the user's log.txt kept by a run stopped before it said so", "RxLKRx", "", nullptr, "user"},
             Case{"the user's log.txt before the first run", "LRMRx", "", nullptr, "user"},
             Case{"an unrelated file where an original goes", "URx", "which no run recorded", "kit1", nullptr},
             Case{"stops of runs and restores, repeated", "srsRrMrx", "", nullptr, nullptr},
             Case{"a restore stopped, a kit saved, a run", "MrERx", "", "kit", nullptr},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all("uni");
        fs::remove_all("originals");
        history_.clear();
        outputs_.clear();
        said_.clear();
        saved_kit_.clear();
        SetUp();
        const std::string kit1 = read_bytes("uni/001 Lions FC/home.png");
        for (const char* s = c.steps; *s; ++s) step(*s);
        expect_nothing_lost();
        EXPECT_NE(said_.find(c.says), std::string::npos) << said_;
        // Nothing but a file no run recorded makes a folder of originals refuse a run.
        if (std::string(c.says).find("no run recorded") == std::string::npos) {
            EXPECT_EQ(said_.find("choose another folder"), std::string::npos) << said_;
        }
        if (c.home) {
            EXPECT_EQ(read_bytes("uni/001 Lions FC/home.png"), std::string(c.home) == "kit" ? saved_kit_ : kit1);
        }
        if (c.log) {
            EXPECT_EQ(read_bytes("uni/log.txt"), user_log);
        } else {
            EXPECT_FALSE(fs::exists("uni/log.txt"));  // made by the runs, and removed
        }
    }
}

// A folder of originals that is, holds or lies inside the uni folder is refused before
// anything is touched, also where a team folder shares the uni folder's name.
TEST_F(RestoreSequences, AFolderOfOriginalsOverlappingTheUniFolderIsRefused) {
    factory::make_sample_uni("kits/uni/uni");
    const auto before = tree_state("kits", true);
    for (const auto& [originals, says] :
         std::vector<std::pair<std::string, std::string>>{{"kits", "holds the uni folder"},
                                                          {".", "holds the uni folder"},
                                                          {"kits/uni", "is inside the uni folder"},
                                                          {"kits/uni/uni", "is inside the uni folder"}}) {
        SCOPED_TRACE(originals);
        const Outcome o = run_cli({"--backup", originals, "kits/uni"});
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
        EXPECT_EQ(tree_state("kits", true), before);
    }
}

// Hand-made records: each is refused whole, naming the line, and nothing changes, in
// the uni folder nor in a stand-in home folder whose hidden files a record names.
TEST_F(RestoreSequences, ARecordNoRunCanHaveWrittenIsRefusedBeforeAnyChange) {
    const fs::path home = fs::absolute("home");
    write_bytes(home / ".bashrc", "# the user's shell\n");
    write_bytes(home / ".profile", "# the user's profile\n");
    write_bytes(home / ".hushlogin", "");
    write_bytes(home / "photo.png", "a photo");
    const fs::path uni = fs::absolute("uni");
    const auto sum = [](const std::string& bytes) {
        const Checksum c = Checksum::of(bytes.data(), bytes.size());
        char text[64];
        std::snprintf(text, sizeof text, "%08x\t%08x\t%llu", c.crc32, c.adler32,
                      static_cast<unsigned long long>(c.size));
        return std::string(text);
    };
    const std::string kit = "001 Lions FC/home.png";
    const std::string kit_sum = sum(read_bytes(uni / kit));
    const auto head = [](const fs::path& folder) {
        return "varnick run record 1\nrun\t2026-01-01 00:00:00\t" + folder.string() + "\n";
    };
    struct Case {
        const char* what;
        std::string record;
        const char* says;
    };
    for (const Case& c : {
             Case{"hidden files of a home folder",
                  head(home) + "wrote\t" + sum("# the user's shell\n") + "\t.bashrc\ncreated\t.profile\n",
                  "line 3: the record names a hidden file"},
             Case{"a hidden folder", head(uni) + "wrote\t" + kit_sum + "\t.git/home.png\n", "line 3"},
             Case{"an empty created file not ours", head(home) + "created\t.hushlogin\n", "line 3"},
             Case{"a cut escape", head(uni) + "wrote\t" + kit_sum + "\thome%0.png\n", "cut or garbled"},
             Case{"a folder .. with a NUL", head(uni) + "folder\t0\t..%00\n", "line 3"},
             Case{"a folder outside", head(uni) + "folder\t0\t../elsewhere\n", "outside the uni folder"},
             Case{"created on a kit", head(uni) + "wrote\t" + kit_sum + "\t" + kit + "\ncreated\t" + kit + "\n",
                  "line 4: only log.txt"},
             Case{"kept on a file no run made", head(uni) + "kept\tlog.txt\n", "line 3"},
             Case{"a file other than a kit", head(home) + "wrote\t" + sum("a photo") + "\tphoto.jpg\n",
                  "neither a kit texture nor a text file"},
             Case{"a file deeper than a run looks", head(uni) + "wrote\t" + kit_sum + "\ta/b/c/d/e/home.png\n",
                  "deeper"},
             Case{"a name escaped as no run escapes it", head(uni) + "wrote\t" + kit_sum + "\t%41.png\n", "escaped"},
             Case{"a second uni folder", head(uni) + "run\t2026-01-02 00:00:00\t" + home.string() + "\n",
                  "line 3: it names a second uni folder"},
             Case{"a relative uni folder", "varnick run record 1\nrun\t2026\tuni\n", "line 2"},
         }) {
        SCOPED_TRACE(c.what);
        const auto uni_before = tree_state("uni", true);
        const auto home_before = tree_state("home", true);
        fs::remove_all("pack");
        write_bytes("pack/varnick-run.record", c.record);
        write_bytes("pack/.bashrc", "planted\n");
        write_bytes("pack/" + kit, "planted");
        const Outcome o = run_cli({"--restore", "pack"});
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(tree_state("uni", true), uni_before);
        EXPECT_EQ(tree_state("home", true), home_before);
        EXPECT_EQ(run_cli({"--backup", "pack", "uni"}).code, 2);  // nor does a run take it
        EXPECT_EQ(tree_state("uni", true), uni_before);
    }
}

// A log.txt that a run made and the user emptied is not the run's to remove; one the run
// left empty (stopped between making it and its first line) is.
TEST_F(RestoreSequences, AnEmptyLogGoesOnlyWhereTheRecordSaysARunLeftItEmpty) {
    const fs::path uni = fs::absolute("uni");
    const std::string head = "varnick run record 1\nrun\t2026-01-01 00:00:00\t" + uni.string() + "\ncreated\tlog.txt\n";
    write_bytes("uni/log.txt", "");
    write_bytes("pack/varnick-run.record", head);
    const Outcome left = run_cli({"--restore", "pack"});
    EXPECT_EQ(left.code, 1);
    EXPECT_NE(left.err.find("log.txt: changed since the run"), std::string::npos) << left.err;
    EXPECT_TRUE(fs::exists("uni/log.txt"));

    write_bytes("pack/varnick-run.record", head + "wrote\t00000000\t00000001\t0\tlog.txt\n");
    const Outcome removed = run_cli({"--restore", "pack"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_FALSE(fs::exists("uni/log.txt"));
}

// A last line cut short (a full disk, a kill) is ignored, and the next run does not run
// on from it: the record stays readable and the runs can be put back.
TEST_F(RestoreSequences, ACutLastLineIsMendedBeforeTheNextRun) {
    const auto before = tree_state("uni");
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    const std::string record = read_bytes("originals/varnick-run.record");
    write_bytes("originals/varnick-run.record", record + "wrote\t1234abcd\t00");
    const Outcome second = run_cli({"--model0", "--backup", "originals", "uni"});
    ASSERT_EQ(second.code, 0) << second.err;
    const std::string mended = read_bytes("originals/varnick-run.record");
    EXPECT_EQ(mended.rfind(record + "run\t", 0), 0u) << mended;
    const Outcome o = run_cli({"--restore", "originals"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(tree_state("uni"), before);
}

// The restore's first line names the uni folder it is about to change.
TEST_F(RestoreSequences, TheRestoreSaysFirstWhichUniFolderItChanges) {
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    for (const bool dry : {true, false}) {
        const Outcome o = run_cli(dry ? std::vector<std::string>{"--dry-run", "--restore", "originals"}
                                      : std::vector<std::string>{"--restore", "originals"});
        EXPECT_EQ(o.code, 0) << o.err;
        const std::string first = o.err.substr(0, o.err.find('\n'));
        EXPECT_EQ(first, std::string("varnick-batch: ") + (dry ? "would put back" : "putting back") +
                             " 5 files in the uni folder " + fs::absolute("uni").string());
    }
}

// Links: a team folder replaced by a link after the run, a link planted in the folder of
// originals, a record that is a link (a dangling one too) lead nothing out.
TEST_F(RestoreSequences, LinksLeadNeitherARestoreNorTheOriginalsOut) {
    // A team folder replaced by a link: its files are left and named, the target untouched.
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    fs::rename("uni/001 Lions FC", "elsewhere");
    fs::create_directory_symlink(fs::absolute("elsewhere"), "uni/001 Lions FC");
    const auto elsewhere = tree_state("elsewhere", true);
    const Outcome o = run_cli({"--restore", "originals"});
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("001 Lions FC/home.png: a link"), std::string::npos) << o.err;
    EXPECT_EQ(tree_state("elsewhere", true), elsewhere);
    EXPECT_TRUE(fs::exists("uni/002 Harbour United/home.png"));

    // A link planted in the folder of originals: the run stops before that kit.
    fs::remove("uni/001 Lions FC");
    fs::remove_all("uni");
    fs::remove_all("originals");
    factory::make_sample_uni("uni");
    fs::create_directories("originals");
    fs::create_directories("outside");
    fs::create_directory_symlink(fs::absolute("outside"), "originals/001 Lions FC");
    const std::string kit = read_bytes("uni/001 Lions FC/away.png");
    const Outcome planted = run_cli({"--backup", "originals", "uni"});
    EXPECT_EQ(planted.code, 1);
    EXPECT_NE(planted.err.find("holds a link"), std::string::npos) << planted.err;
    EXPECT_TRUE(fs::is_empty("outside"));
    EXPECT_EQ(read_bytes("uni/001 Lions FC/away.png"), kit);

    // A record that is a link, dangling or not: refused by a run and a restore alike.
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling" : "to a record");
        fs::remove_all("linked");
        fs::remove("target.record");
        fs::create_directories("linked");
        if (!dangling) fs::copy_file("originals/varnick-run.record", "target.record");
        fs::create_symlink(fs::absolute("target.record"), "linked/varnick-run.record");
        const Outcome run = run_cli({"--backup", "linked", "uni"});
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("it is a link"), std::string::npos) << run.err;
        EXPECT_EQ(fs::exists("target.record"), !dangling);
        EXPECT_EQ(run_cli({"--restore", "linked"}).code, 2);
    }
}

}  // namespace
}  // namespace varnick
