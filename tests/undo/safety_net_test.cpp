// The net under a run that keeps its originals: every name a run converts comes back, the
// uni folder however it is spelled, one run or restore per folder of originals at a time,
// a log cut short by a stop, a file saved while a run works on it, and odd or huge input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "cli_outcome.hpp"
#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"
#include "platform/files.hpp"
#include "undo/backup.hpp"
#include "run/batch_run.hpp"
#include "run/commit.hpp"
#include "undo/restore.hpp"
#include "undo/run_record.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::run_cli;
using test::tree_state;
using test::write_bytes;

const cv::Mat kSmall(256, 256, CV_8UC4, cv::Scalar(30, 90, 160, 255));

class SafetyNet : public ::testing::Test {
protected:
    void SetUp() override { factory::write_png(dir_ / kTemplateName, factory::make_template()); }

    // Runs with --model0 into `originals`, then puts back: the uni folder must come back
    // exactly, and the run must have changed something.
    void expect_round_trip(const std::string& originals = "orig") {
        const auto before = tree_state("uni", true);
        const test::Outcome run = run_cli({"--model0", "--backup", originals, "uni"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(tree_state("uni", true), before);
        const test::Outcome restore = run_cli({"--restore", originals});
        EXPECT_EQ(restore.code, 0) << restore.out << restore.err;
        EXPECT_EQ(tree_state("uni", true), before);
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
};

// Names with any byte a file system allows but '/' and NUL, every case of the suffixes,
// '%' and names that look escaped: converted, recorded, kept and put back under one spelling.
TEST_F(SafetyNet, EveryNameARunConvertsComesBack) {
    struct Case {
        const char* what;
        std::vector<std::string> kits;   // kit textures (512 x 512)
        std::vector<std::string> texts;  // text files with a model line
    };
    for (const Case& c : {
             Case{"a team folder with a tab", {"Tab\tTeam/home.png", "Other/home.png"}, {}},
             Case{"a kit with a line break", {"Team/new\nline.png"}, {}},
             Case{"a text file with DEL", {"Team/home.png"}, {"Team/del\x7f.txt"}},
             Case{"a PNG named in upper case .TXT", {"Team/AWAY.TXT", "Team/kit.Txt"}, {"Team/config.txt"}},
             Case{"a team folder with '%'", {"100% Lions/home.png"}, {}},
             Case{"a name and its escaped look-alike", {"a%.png", "a%25.png", "b%0A.png"}, {}},
             Case{"control bytes and non-UTF-8 bytes", {"T\x01\x1f/\xff\xfe.png", "T\x01\x1f/%%.PnG"}, {}},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all("uni");
        fs::remove_all("orig");
        unsigned seed = 10;
        for (const std::string& kit : c.kits) factory::write_png(fs::path("uni") / kit, factory::make_kit(seed++));
        for (const std::string& text : c.texts) write_bytes(fs::path("uni") / text, "name = x\r\nmodel = 28\r\n");
        expect_round_trip();
        // Each original is kept under the kit's own name.
        for (const std::string& kit : c.kits) EXPECT_TRUE(fs::exists(fs::path("orig") / kit)) << kit;
    }
}

// The same kit under two escaped spellings gets its own original back, not the other's.
TEST_F(SafetyNet, ANameThatLooksEscapedGetsItsOwnOriginal) {
    factory::write_png("uni/a%.png", factory::make_kit(1));
    factory::write_png("uni/a%25.png", factory::make_kit(2));
    const std::string first = read_bytes("uni/a%.png");
    const std::string second = read_bytes("uni/a%25.png");
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    ASSERT_EQ(run_cli({"--restore", "orig"}).code, 0);
    EXPECT_EQ(read_bytes("uni/a%.png"), first);
    EXPECT_EQ(read_bytes("uni/a%25.png"), second);
}

// Once through a linked parent folder, once from inside it: one uni folder in the record.
TEST_F(SafetyNet, TheUniFolderSpelledTwoWaysIsOneFolder) {
    factory::make_sample_uni("real/uni");
    fs::create_directory_symlink("real", "linked");
    fs::copy_file(kTemplateName, fs::path("real") / kTemplateName);
    const auto before = tree_state("real/uni", true);
    ASSERT_EQ(run_cli({"--backup", "orig", "linked/uni"}).code, 0);
    EXPECT_EQ(read_record(platform::normal_folder("orig"))->uni, fs::canonical("real/uni"));  // links resolved
    {
        // The second run rewrites the text file, which the first left alone; its working
        // folder is spelled by its real path.
        test::WorkingFolder inside(dir_.path() / "linked");
        const test::Outcome second = run_cli({"--model0", "--backup", (dir_.path() / "orig").string(), "uni"});
        ASSERT_EQ(second.code, 0) << second.err;
    }
    const test::Outcome restore = run_cli({"--restore", "orig"});
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(tree_state("real/uni", true), before);
}

// A record that an earlier version was stopped in making, before its first run's line was
// whole, announced nothing: it locks nothing, and the next run makes the record anew.
TEST_F(SafetyNet, ARecordStoppedBeforeItsFirstRunLineLocksNothing) {
    for (const std::string stub :
         {"", "varnick run rec", "varnick run record 1\n", "varnick run record 1\nrun\t2026-1"}) {
        SCOPED_TRACE(stub);
        fs::remove_all("uni");
        fs::remove_all("orig");
        factory::make_sample_uni("uni");
        write_bytes("orig/varnick-run.record", stub);
        const auto before = tree_state("uni", true);
        const test::Outcome nothing = run_cli({"--restore", "orig"});
        EXPECT_EQ(nothing.code, 2);
        EXPECT_NE(nothing.err.find("holds no record of a run"), std::string::npos) << nothing.err;
        EXPECT_EQ(tree_state("uni", true), before);
        expect_round_trip();
    }
    // What no run wrote stays refused.
    write_bytes("orig/varnick-run.record", "varnick run record 1\nwrote");
    EXPECT_EQ(run_cli({"--restore", "orig"}).code, 2);
    EXPECT_EQ(run_cli({"--backup", "orig", "uni"}).code, 2);
}

// A folder of originals in use by another run or restore: a second one says so and
// changes nothing, from the command line and from the core the window uses.
TEST_F(SafetyNet, AFolderOfOriginalsInUseIsLeftToItsHolder) {
    factory::make_sample_uni("uni");
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    factory::write_png("uni/004 New/home.png", factory::make_kit(9));
    const auto uni = tree_state("uni", true);
    const auto orig = tree_state("orig", true);
    {
        platform::FolderLock held(platform::normal_folder("orig"));
        for (const auto& args :
             {std::vector<std::string>{"--backup", "orig", "uni"}, std::vector<std::string>{"--restore", "orig"}}) {
            const test::Outcome o = run_cli(args);
            EXPECT_NE(o.code, 0);
            EXPECT_NE(o.err.find("is in use by another run or restore"), std::string::npos) << o.err;
        }
        EXPECT_EQ(restore_run(platform::normal_folder("orig"), false).status, RestoreResult::Status::in_use);
        EXPECT_EQ(tree_state("uni", true), uni);
        EXPECT_EQ(tree_state("orig", true), orig);
    }
    EXPECT_EQ(run_cli({"--restore", "orig"}).code, 0);  // once it is free
}

// Two runs into one new folder of originals at once: one of them, then the other, or one
// refused; either way the record is whole and a restore gives the folder back.
TEST_F(SafetyNet, TwoRunsAtOnceLeaveAWholeRecord) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all("uni");
        fs::remove_all("orig");
        factory::make_sample_uni("uni");
        const auto before = tree_state("uni", true);
        auto a = std::async(std::launch::async, [] { return run_cli({"--model0", "--backup", "orig", "uni"}); });
        auto b = std::async(std::launch::async, [] { return run_cli({"--backup", "orig", "uni"}); });
        const test::Outcome oa = a.get(), ob = b.get();
        for (const test::Outcome& o : {oa, ob}) {
            if (o.code != 0) {
                EXPECT_NE(o.err.find("in use"), std::string::npos) << o.err;
            }
        }
        const test::Outcome restore = run_cli({"--restore", "orig"});
        EXPECT_EQ(restore.code, 0) << restore.err;
        EXPECT_EQ(tree_state("uni", true), before);
    }
}

// A kit, a team folder or log.txt that is a link leading out of the uni folder (a kit pack
// unpacked with its links): the run stops before it, naming it, and writes nothing there;
// the restore gives the uni folder back.
TEST_F(SafetyNet, ARunNeverWritesThroughALinkOutOfTheUniFolder) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* link;  // what the error names
    };
    for (const Case& c : {
             Case{"a kit linked to a file elsewhere",
                  [] {
                      factory::write_png("home/kit.png", factory::make_kit(5));
                      fs::create_directories("uni/004 Linked");
                      fs::create_symlink(fs::absolute("home/kit.png"), "uni/004 Linked/home.png");
                  },
                  "004 Linked/home.png"},
             Case{"a team folder linked to a folder elsewhere",
                  [] {
                      factory::write_png("home/team/home.png", factory::make_kit(6));
                      fs::create_directory_symlink(fs::absolute("home/team"), "uni/004 Linked");
                  },
                  "004 Linked"},
             Case{"log.txt linked to a shell's start-up file",
                  [] {
                      write_bytes("home/.bashrc", "echo hello\n");
                      fs::create_symlink(fs::absolute("home/.bashrc"), "uni/log.txt");
                  },
                  "log.txt"},
             Case{"log.txt linked to nothing", [] { fs::create_symlink(fs::absolute("home/.profile"), "uni/log.txt"); },
                  "log.txt"},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove_all("uni");
        fs::remove_all("orig");
        fs::remove_all("home");
        factory::make_sample_uni("uni");
        fs::create_directories("home");
        c.plant();
        // The uni folder's files, the link log.txt by what it names (a link to nothing has
        // no content to read; taking it out and back changes the folder's time).
        const auto state = [] {
            if (fs::exists(fs::symlink_status("uni/log.txt")) && !fs::exists("uni/log.txt")) {
                fs::path target = fs::read_symlink("uni/log.txt");
                fs::remove("uni/log.txt");
                auto tree = tree_state("uni");
                fs::create_symlink(target, "uni/log.txt");
                tree["log.txt"] = "a link to " + target.string();
                return tree;
            }
            return tree_state("uni");
        };
        const auto home = tree_state("home", true);
        const auto before = state();
        for (const bool dry : {true, false}) {
            const test::Outcome o = run_cli(dry ? std::vector<std::string>{"--dry-run", "--backup", "orig", "uni"}
                                                : std::vector<std::string>{"--backup", "orig", "uni"});
            EXPECT_EQ(o.code, 1) << o.out << o.err;
            EXPECT_NE((o.out + o.err).find(std::string(c.link) + "', which leads out of the uni folder"),
                      std::string::npos)
                << o.out << o.err;
        }
        EXPECT_EQ(tree_state("home", true), home);
        EXPECT_FALSE(fs::exists("home/.profile"));
        const test::Outcome restore = run_cli({"--restore", "orig"});
        EXPECT_EQ(state(), before) << restore.err;
        EXPECT_EQ(tree_state("home", true), home);
    }
}

// A copy of the uni folder made with hard links (cp -al) is converted without touching the
// first: kits are replaced by a rename, and so is a log.txt that has other names.
TEST_F(SafetyNet, AHardLinkedCopyLeavesTheFirstAlone) {
    factory::make_sample_uni("uni");
    write_bytes("uni/log.txt", "the user's own notes\r\n");
    fs::copy("uni", "uni-test", fs::copy_options::recursive | fs::copy_options::create_hard_links);
    const auto uni = tree_state("uni", true);
    const auto copy = tree_state("uni-test", true);
    ASSERT_EQ(run_cli({"--backup", "orig", "uni-test"}).code, 0);
    EXPECT_EQ(tree_state("uni", true), uni);
    EXPECT_NE(read_bytes("uni-test/log.txt"), read_bytes("uni/log.txt"));
    ASSERT_EQ(run_cli({"--restore", "orig"}).code, 0);
    EXPECT_EQ(tree_state("uni", true), uni);
    EXPECT_EQ(tree_state("uni-test", true), copy);
}

// A folder of originals inside the uni folder (a team folder's, or one reached through a
// link) is passed by: never converted, and the dry run says so.
TEST_F(SafetyNet, FoldersOfOriginalsAreNeverCollected) {
    factory::make_sample_uni("uni");
    const auto before = tree_state("uni/001 Lions FC", true);
    ASSERT_EQ(run_cli({"--backup", "uni/001 Lions FC (originals)", "uni/001 Lions FC"}).code, 0);
    fs::create_directory_symlink(fs::absolute("orig"), "uni/link to orig");
    fs::create_directories("orig");
    const auto kept = tree_state("uni/001 Lions FC (originals)", true);
    const test::Outcome dry = run_cli({"--dry-run", "--backup", "orig", "uni"});
    EXPECT_NE(dry.out.find("001 Lions FC (originals): passed by: it holds originals kept by Varnick"),
              std::string::npos)
        << dry.out;
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);  // the folder of originals in use, through a link
    EXPECT_EQ(tree_state("uni/001 Lions FC (originals)", true), kept);
    ASSERT_EQ(run_cli({"--restore", "orig"}).code, 0);
    ASSERT_EQ(run_cli({"--restore", "uni/001 Lions FC (originals)"}).code, 0);
    EXPECT_EQ(tree_state("uni/001 Lions FC", true), before);
}

// A record's folder lines name folders of the files it names: one naming a file refuses
// the record before any change; one with no file of the record in it is not touched.
TEST_F(SafetyNet, ARecordTimesOnlyTheFoldersOfItsFiles) {
    fs::create_directories("home/Documents");
    write_bytes("home/Documents/thesis.tex", "my thesis");
    const auto home = tree_state("home", true);
    const std::string head = "varnick run record 1\nrun\t2026-01-01 00:00:00\t" + fs::absolute("home").string() + "\n";
    for (const std::string& folders : {std::string("folder\t0\tDocuments\n"), std::string("folder\t0\t.\n")}) {
        write_bytes("pack/varnick-run.record", head + folders);
        const test::Outcome o = run_cli({"--restore", "pack"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(tree_state("home", true), home);
    }
    write_bytes("pack/varnick-run.record", head +
                                               "folder\t0\tDocuments/thesis.tex\nwrote\t00000000\t00000001\t0\t"
                                               "Documents/thesis.tex/a.png\n");
    const test::Outcome o = run_cli({"--restore", "pack"});
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_NE(o.err.find("which is not a folder a run can have changed"), std::string::npos) << o.err;
    EXPECT_EQ(tree_state("home", true), home);
}

// The lines of `log`, each of which must be whole.
void expect_whole_lines(const std::string& log) {
    std::size_t at = 0;
    for (std::size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        EXPECT_EQ(log.compare(at, 9, "[logfile "), 0) << log.substr(at, end - at);
    }
    EXPECT_EQ(at, log.size()) << "a cut line at the end: " << log.substr(at);
}

// A log whose last line a stop or power cut left cut short (or lost to zeros, or empty):
// the next run cuts it off before it adds its own, and a restore knows it as the runs'.
TEST_F(SafetyNet, ALogLineCutShortIsTheRunsAndGoes) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> cut;
    };
    for (const Case& c : {
             Case{"cut in the middle", [](std::string& log) { log.resize(log.size() - 20); }},
             Case{"cut right after the line before", [](std::string& log) { log.resize(log.rfind("[logfile")); }},
             Case{"its end lost to zeros", [](std::string& log) { log.replace(log.size() - 30, 30, 30, '\0'); }},
             Case{"left empty", [](std::string& log) { log.clear(); }},
         }) {
        for (const bool users_log : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (users_log ? ", after the user's own log" : ""));
            fs::remove_all("uni");
            fs::remove_all("orig");
            factory::write_png("uni/a/small.png", kSmall);
            factory::write_png("uni/b/small.png", kSmall);
            const std::string own = "the user's own notes\r\n";
            if (users_log) write_bytes("uni/log.txt", own);
            const auto before = tree_state("uni", true);
            ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
            std::string log = read_bytes("uni/log.txt");
            c.cut(log);
            if (!users_log || log.size() >= own.size()) {
                write_bytes("uni/log.txt", log);
                ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
                const std::string after = read_bytes("uni/log.txt");
                expect_whole_lines(after.substr(users_log ? own.size() : 0));
                EXPECT_FALSE(users_log ? false : fs::exists("orig/log.txt"));
            }
            const test::Outcome restore = run_cli({"--restore", "orig"});
            EXPECT_EQ(restore.code, 0) << restore.out << restore.err;
            EXPECT_EQ(tree_state("uni", true), before);
        }
    }
}

// A kit the user saves after the run read it and before the run replaces it stays as
// saved; the run stops there and names it, and no original is taken from the old version.
TEST_F(SafetyNet, AKitSavedWhileTheRunWorksOnItIsLeft) {
    factory::write_png("uni/t/home.png", factory::make_kit(1));
    fs::create_directories("orig");
    const fs::path uni = platform::normal_folder("uni");
    const fs::path kit = platform::join(uni, PATH_LITERAL("t/home.png"));
    Backup backup(platform::normal_folder("orig"), uni, false, "2026-12-31 10:00:00");
    ConversionContext context{uni, kTemplateName, platform::CodePage("UTF-8")};
    context.backup = &backup;
    TemplateSheet sheet(kTemplateName, false);
    KitBuffers buffers(CodecChoice{false, true});
    const PreparedKit prepared = convertir_kit_pes5(kit, sheet, buffers);
    // Saved as editors save: a new file renamed over it.
    const std::string saved = read_bytes(kit) + "saved";
    write_bytes(dir_.path() / "new", saved);
    fs::rename(dir_.path() / "new", kit);
    EXPECT_THROW(commit_kit(kit, prepared, buffers, context), platform::FileChanged);
    EXPECT_EQ(read_bytes(kit), saved);
    EXPECT_FALSE(fs::exists("orig/t/home.png"));
}

// What is merely odd or large: refused with a clear error, quickly, in little memory.
TEST_F(SafetyNet, ARecordOrLogThatIsNoRegularFileOrTooLongIsRefused) {
    factory::make_sample_uni("uni");
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    const std::string record = read_bytes("orig/varnick-run.record");
    const auto uni = tree_state("uni", true);

    write_bytes("orig/varnick-run.record", record + std::string(3 << 20, '\0'));
    test::Outcome o = run_cli({"--restore", "orig"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("longer than any run writes"), std::string::npos) << o.err;
    EXPECT_EQ(run_cli({"--backup", "orig", "uni"}).code, 2);

    fs::remove("orig/varnick-run.record");
    ASSERT_EQ(::mkfifo("orig/varnick-run.record", 0600), 0);
    o = run_cli({"--restore", "orig"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
    EXPECT_EQ(tree_state("uni", true), uni);

    // A FIFO named log.txt in a kit pack: the run stops at it at once, naming it.
    fs::remove_all("pack");
    factory::write_png("pack/t/small.png", kSmall);
    ASSERT_EQ(::mkfifo("pack/log.txt", 0600), 0);
    auto run = std::async(std::launch::async, [] { return run_cli({"pack"}); });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the run hangs";
    o = run.get();
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("log.txt"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace varnick
