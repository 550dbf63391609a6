// varnick-batch --restore DIR: the runs whose originals DIR keeps are put back, the whole
// tree (names, bytes, permissions, times, the folders' times too) as it was before the
// first of them; a file changed since a run is left and named; nothing is ever lost.
#include "undo/restore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "cli/batch_cli.hpp"
#include "cli_outcome.hpp"
#include "kit_factory.hpp"
#include "undo/backup.hpp"
#include "run/batch_run.hpp"
#include "undo/run_record.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::tree_state;
using test::write_bytes;

using test::Outcome;
using test::run_cli;

// Every file and folder below `folder` gets a time well in the past, with nanoseconds,
// that nothing done now could give it by chance.
void age(const fs::path& folder) {
    const auto past = [](const fs::path& p) {
        return fs::last_write_time(p) - std::chrono::hours(24 * 400) + std::chrono::nanoseconds(123456789);
    };
    std::vector<fs::path> folders{folder};
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_directory()) {
            folders.push_back(e.path());
        } else {
            fs::last_write_time(e.path(), past(e.path()));
        }
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) fs::last_write_time(*it, past(*it));
}

// The restore's first line: which uni folder it is about to change.
std::string first_line(std::size_t files, bool dry_run = false) {
    return std::string("varnick-batch: ") + (dry_run ? "would put back " : "putting back ") + std::to_string(files) +
           " files in the uni folder " + (fs::current_path() / "uni").string() + "\n";
}

class Restore : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_ / "uni");
        fs::permissions(dir_ / "uni/001 Lions FC/home.png", fs::perms(0640));
    }
    void with_old_log() { write_bytes(dir_ / "uni/log.txt", "[logfile 2020-01-01 00:00:00] an earlier line\r\n"); }
    // The tree as it is now, aged: what a restore must give back.
    void take_before() {
        age(dir_ / "uni");
        before_ = tree_state(dir_ / "uni", true);
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    std::map<std::string, std::string> before_;
};

TEST_F(Restore, PutsBackTheWholeTreeAfterARunWithOrWithoutModel0) {
    for (const bool model0 : {false, true}) {
        for (const bool old_log : {false, true}) {
            SCOPED_TRACE(std::string(model0 ? "--model0" : "no --model0") + (old_log ? ", old log" : ", no log"));
            fs::remove_all("uni");
            fs::remove_all("originals");
            SetUp();
            if (old_log) with_old_log();
            take_before();
            std::vector<std::string> args{"--backup", "originals", "uni"};
            if (model0) args.insert(args.begin(), "--model0");
            ASSERT_EQ(run_cli(args).code, 0);
            ASSERT_NE(tree_state("uni", true), before_);

            const Outcome o = run_cli({"--restore", "originals"});
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(o.out, "Restored " + (fs::current_path() / "uni").string() + "\n");
            const int kits = 4, texts = model0 ? 1 : 0;
            const std::string put_back = std::to_string(kits + texts + (old_log ? 1 : 0));
            EXPECT_EQ(o.err, first_line(kits + texts + 1) + "varnick-batch: " + put_back + " originals put back, " +
                                 (old_log ? "0 files" : "1 file") +
                                 " made by the run removed, 0 files already as before\n");
            EXPECT_EQ(tree_state("uni", true), before_);
            EXPECT_TRUE(test::names_starting_with("uni", ".").empty());

            // Again: everything is found as before, and stays so.
            const Outcome again = run_cli({"--restore", "originals"});
            EXPECT_EQ(again.code, 0) << again.err;
            EXPECT_NE(again.err.find("0 originals put back"), std::string::npos) << again.err;
            EXPECT_EQ(tree_state("uni", true), before_);
        }
    }
}

// Three runs into one folder of originals: the log the first run created is rewritten
// as a text file by the second and added to by the third; a kit added before the third is
// converted by it. The restore gives back the folder as it was before each file's first
// change: the first run's tree, with the added kit as it was added.
TEST_F(Restore, ThreeRunsIntoOneFolderComeBackAsTheFolderBeforeTheFirst) {
    take_before();
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    ASSERT_EQ(run_cli({"--model0", "--backup", "originals", "uni"}).code, 0);
    factory::write_png("uni/004 New Club/home.png", factory::make_kit(9));
    fs::last_write_time("uni/004 New Club/home.png",
                        fs::last_write_time("uni/004 New Club/home.png") - std::chrono::hours(30));
    fs::last_write_time("uni/004 New Club", fs::last_write_time("uni/004 New Club") - std::chrono::hours(30));
    const auto added = tree_state("uni/004 New Club", true);
    const Outcome third = run_cli({"--model0", "--backup", "originals", "uni"});
    ASSERT_EQ(third.code, 0) << third.err;
    EXPECT_FALSE(fs::exists("originals/log.txt"));  // made by the first run: no original

    const Outcome o = run_cli({"--restore", "originals"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err,
              first_line(7) +
                  "varnick-batch: 6 originals put back, 1 file made by the run removed, 0 files already as before\n");
    EXPECT_EQ(tree_state("uni/004 New Club", true), added);
    auto now = tree_state("uni", true);
    for (auto it = now.begin(); it != now.end();) it = it->first.rfind("004 New Club", 0) == 0 ? now.erase(it) : ++it;
    now.erase(".");  // the new club's folder was added to it
    auto expected = before_;
    expected.erase(".");
    EXPECT_EQ(now, expected);
}

// A kit edited after the run and one removed since are left as they are and named; the
// rest is put back; the exit status says not everything was.
TEST_F(Restore, AFileChangedOrRemovedSinceTheRunIsLeftAndNamed) {
    take_before();
    ASSERT_EQ(run_cli({"--model0", "--backup", "originals", "uni"}).code, 0);
    write_bytes("uni/001 Lions FC/away.png", "edited after the run");
    fs::remove("uni/002 Harbour United/home.png");
    write_bytes("uni/log.txt", read_bytes("uni/log.txt") + "a note of the user's own\r\n");

    const Outcome o = run_cli({"--restore", "originals"});
    EXPECT_EQ(o.code, 1);
    const std::string uni = (fs::current_path() / "uni").string();
    EXPECT_EQ(o.out, "Partly restored " + uni + "\n");  // not "Restored": files were left
    EXPECT_NE(o.err.find("varnick-batch: " + uni + "/001 Lions FC/away.png: changed since the run: left as it is\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("varnick-batch: " + uni + "/002 Harbour United/home.png: removed since the run: left removed\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("varnick-batch: " + uni + "/log.txt: changed since the run: left as it is\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("; 3 files changed since the run and left as they are\n"), std::string::npos) << o.err;
    EXPECT_EQ(read_bytes("uni/001 Lions FC/away.png"), "edited after the run");
    EXPECT_FALSE(fs::exists("uni/002 Harbour United/home.png"));
    EXPECT_NE(read_bytes("uni/log.txt").find("a note of the user's own"), std::string::npos);
    auto now = tree_state("uni");
    for (const char* name : {"001 Lions FC/home.png", "001 Lions FC/config.txt", "002 Harbour United/gk/keeper.png",
                             "003 Old Town/small.png"}) {
        EXPECT_EQ(now[name], before_[name]) << name;
    }
}

// A uni folder moved (or renamed) since the run: the restore says how to name where it is
// now, and with --to puts the runs back there; --to goes with --restore only.
TEST_F(Restore, AMovedUniFolderIsPutBackWhereItIsNow) {
    take_before();
    ASSERT_EQ(run_cli({"--model0", "--backup", "originals", "uni"}).code, 0);
    fs::rename("uni", "moved");
    const Outcome refused = run_cli({"--restore", "originals"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("is not there; if it was moved or renamed, say where it is now: --restore " +
                               (fs::current_path() / "originals").string() + " --to FOLDER"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(run_cli({"--to", "moved", "moved"}).code, 2);
    EXPECT_EQ(run_cli({"--restore", "originals", "--to", "elsewhere"}).code, 2);
    const Outcome o = run_cli({"--restore", "originals", "--to", "moved"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("in the uni folder " + (fs::current_path() / "moved").string()), std::string::npos) << o.err;
    EXPECT_EQ(tree_state("moved", true), before_);  // folder times too
}

TEST_F(Restore, ADryRunListsWhatItWouldDoAndChangesNothing) {
    take_before();
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    write_bytes("uni/001 Lions FC/away.png", "edited after the run");
    const auto after_run = tree_state("uni", true);
    const auto kept = tree_state("originals", true);
    const Outcome o = run_cli({"--dry-run", "--restore", "originals"});
    EXPECT_EQ(o.code, 1);
    const std::string uni = (fs::current_path() / "uni").string();
    EXPECT_NE(o.out.find(uni + "/001 Lions FC/home.png: put back the original\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(uni + "/001 Lions FC/away.png: changed since the run: left as it is\n"), std::string::npos);
    EXPECT_NE(o.out.find(uni + "/log.txt: remove: this file was created by a run\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Dry run: nothing was changed.\n"), std::string::npos);
    EXPECT_EQ(o.err, first_line(5, true) +
                         "varnick-batch: a restore would end with: 3 originals to put back, 1 file made by the run to "
                         "remove, 0 files already as before; 1 file changed since the run and left as it is\n");
    EXPECT_EQ(tree_state("uni", true), after_run);
    EXPECT_EQ(tree_state("originals", true), kept);
}

// Stopped after any number of files, and run again: the same tree as an unbroken restore.
TEST_F(Restore, ARestoreStoppedMidwayAndRunAgainGivesTheWholeTreeBack) {
    with_old_log();
    take_before();
    ASSERT_EQ(run_cli({"--model0", "--backup", "originals", "uni"}).code, 0);
    ASSERT_EQ(std::system("cp -a uni converted"), 0);
    class StopAfter : public RestoreObserver {
    public:
        explicit StopAfter(std::size_t n) : n_(n) {}
        void handled(std::size_t, const fs::path&, RestoreAction) override { ++seen_; }
        bool cancel_requested() override { return seen_ >= n_; }

    private:
        std::size_t n_, seen_ = 0;
    };
    for (std::size_t n = 0; n < 6; ++n) {
        SCOPED_TRACE("stopped after " + std::to_string(n) + " files");
        StopAfter stop(n);
        const RestoreResult stopped = restore_run(fs::current_path() / "originals", false, &stop);
        ASSERT_EQ(stopped.status, RestoreResult::Status::cancelled);
        EXPECT_EQ(stopped.handled, n);
        const Outcome o = run_cli({"--restore", "originals"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(tree_state("uni", true), before_);
        // Back to the converted folder for the next round, through a run's own bytes.
        fs::remove_all("uni");
        ASSERT_EQ(std::system("cp -a converted uni"), 0);
    }
}

TEST_F(Restore, AFolderWithoutARecordOrWithAGarbledOneIsRefusedAndNothingIsTouched) {
    take_before();
    fs::create_directories("empty");
    const Outcome none = run_cli({"--restore", "empty"});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("holds no record of a run"), std::string::npos) << none.err;

    const Outcome missing = run_cli({"--restore", "nowhere"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("Folder not found"), std::string::npos) << missing.err;

    const Outcome mixed = run_cli({"--restore", "empty", "uni"});
    EXPECT_EQ(mixed.code, 2);
    EXPECT_NE(mixed.err.find("--restore takes no uni folder"), std::string::npos) << mixed.err;

    const std::string uni = (fs::current_path() / "uni").string();
    struct Case {
        const char* what;
        std::string record;
        const char* says;
    };
    const std::string head = "varnick run record 1\nrun\t2026-01-01 00:00:00\t" + uni + "\n";
    // A record names files below the uni folder only: a name that leads out of it, or
    // anything garbled, ends the restore before that file.
    write_bytes(dir_ / "outside.png", "not the uni folder's");
    for (const Case& c :
         {Case{"not ours", "hello\n", "is not a record of Varnick's runs"},
          Case{"a name leading out", head + "wrote\t0\t1\t0\t../outside.png\n", "outside the uni folder"},
          Case{"an absolute name", head + "created\t/" + uni + "/x\n", "outside the uni folder"},
          Case{"a garbled line", head + "wrote\t0\tzz\t0\tlog.txt\n", "garbled"}}) {
        SCOPED_TRACE(c.what);
        fs::create_directories("crafted");
        write_bytes(dir_ / "crafted/varnick-run.record", c.record);
        const Outcome o = run_cli({"--restore", "crafted"});
        EXPECT_NE(o.code, 0);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(tree_state("uni", true), before_);
        EXPECT_EQ(read_bytes("outside.png"), "not the uni folder's");
    }
}

// The record of a folder of originals names its uni folder: a run over another uni folder
// is refused, as a folder inside the uni folder is.
TEST_F(Restore, TheOriginalsOfOneUniFolderDoNotTakeAnothers) {
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    factory::make_sample_uni("other");
    const Outcome o = run_cli({"--backup", "originals", "other"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("holds the originals of another uni folder"), std::string::npos) << o.err;
}

// The record is written as the run goes: a run that a file stops part-way can be put
// back, the files it handled and the log it created too.
TEST_F(Restore, ARunThatAFileStoppedCanBePutBack) {
    write_bytes("uni/002 Harbour United/broken.png", "\x89PNG\r\n\x1a\nnot a png at all");
    take_before();
    const Outcome stopped = run_cli({"--model0", "--backup", "originals", "uni"});
    ASSERT_EQ(stopped.code, 1) << stopped.err;
    ASSERT_NE(tree_state("uni", true), before_);
    const Outcome o = run_cli({"--restore", "originals"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(tree_state("uni", true), before_);
}

// A file that cannot be put back or removed (here: a folder the user may not write) stops
// the restore there, naming it; what was done stays done, and a later restore goes on.
TEST_F(Restore, AFileThatCannotBePutBackStopsTheRestoreAndALaterOneGoesOn) {
    take_before();
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
        fs::permissions(e.path(), fs::perms::others_read | fs::perms::others_exec | fs::perms::others_write,
                        fs::perm_options::add);
    }
    fs::permissions("uni/002 Harbour United", fs::perms(0555));
    const auto after_run = tree_state("uni");
    const int status = test::run_unprivileged([&] {
        const Outcome o = run_cli({"--restore", "originals"});
        const int verdict = o.code != 1 ? 1
                            : o.err.find("cannot") == std::string::npos ||
                                    o.err.find("002 Harbour United/home.png") == std::string::npos
                                ? 2
                            : o.err.find("run --restore again") == std::string::npos ? 3
                                                                                     : 0;
        if (verdict != 0) std::fprintf(stderr, "exit %d:\n%s", o.code, o.err.c_str());
        return verdict;
    });
    EXPECT_EQ(status, 0);
    fs::permissions("uni/002 Harbour United", fs::perms(0755));
    const auto stopped = tree_state("uni");
    EXPECT_EQ(stopped.at("002 Harbour United/home.png"), after_run.at("002 Harbour United/home.png"));
    const Outcome again = run_cli({"--restore", "originals"});
    EXPECT_EQ(again.code, 0) << again.err;
    auto now = tree_state("uni", true);
    auto expected = before_;
    for (auto* state : {&now, &expected}) {  // the permissions changed above, the modes with them
        for (auto& [name, value] : *state) value = value.substr(value.find(','));
    }
    EXPECT_EQ(now, expected);
}

// The window's one folder of originals of a uni folder: the first beside it whose record
// names it, never one beside it by name whose record names another uni folder (copied
// there from elsewhere), a link, or one that is no record of ours; none when none does.
TEST(OriginalsFolder, IsTheFirstBesideTheUniFolderWhoseRecordNamesIt) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(dir / kTemplateName, factory::make_template());
    factory::make_sample_uni("kits/uni");
    factory::make_sample_uni("elsewhere/uni");
    const fs::path uni = platform::normal_folder("kits/uni");
    EXPECT_FALSE(originals_folder_of(uni));
    // Another uni folder's originals, copied beside this one under its name, sort first.
    ASSERT_EQ(run_cli({"--backup", "elsewhere/uni (originals 2026-01-01 00.00.00)", "elsewhere/uni"}).code, 0);
    fs::copy("elsewhere/uni (originals 2026-01-01 00.00.00)", "kits/uni (originals 2026-01-01 00.00.00)",
             fs::copy_options::recursive);
    write_bytes("kits/uni (originals 2026-01-02 00.00.00)/varnick-run.record", "not a record of ours\n");
    EXPECT_FALSE(originals_folder_of(uni));
    ASSERT_EQ(run_cli({"--backup", "kits/uni (originals 2026-01-04 00.00.00)", "kits/uni"}).code, 0);
    // A link beside it, to its own folder of originals, sorts before that one.
    fs::create_directory_symlink(fs::absolute("kits/uni (originals 2026-01-04 00.00.00)"),
                                 "kits/uni (originals 2026-01-03 00.00.00)");
    EXPECT_EQ(originals_folder_of(uni), std::optional<fs::path>(platform::normal_folder(
                                            "kits/uni (originals 2026-01-04 00.00.00)")));
    EXPECT_EQ(originals_folder_for(uni, "2026-02-02 00.00.00"),
              platform::normal_folder("kits/uni (originals 2026-01-04 00.00.00)"));
}

// The window's folder of originals: beside the uni folder, named after it and the time,
// never one that is there already; none beside a root, none where the user may not write.
TEST(OriginalsFolder, IsMadeBesideTheUniFolderOrSaysWhyNot) {
    test::TempDir dir;
    fs::create_directories(dir / "my uni");
    const fs::path uni = dir / "my uni";
    EXPECT_EQ(name_stamp("2026-12-16 14:30:05.123456"), "2026-12-16 14.30.05");
    EXPECT_EQ(name_stamp("2026-12-16 14:30:05"), "2026-12-16 14.30.05");
    const fs::path first = make_originals_folder(uni, "2026-12-16 14.30.05");
    EXPECT_EQ(first, dir / "my uni (originals 2026-12-16 14.30.05)");
    EXPECT_TRUE(fs::is_directory(first));
    const fs::path second = make_originals_folder(uni, "2026-12-16 14.30.05");
    EXPECT_EQ(second, dir / "my uni (originals 2026-12-16 14.30.05) 2");
    EXPECT_TRUE(fs::is_empty(first));  // the first one left as it was

    try {
        make_originals_folder("/", "2026-12-16 14.30.05");
        ADD_FAILURE() << "a folder was made beside the root";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a drive's root"), std::string::npos) << e.what();
    }
    fs::create_directories(dir / "locked/uni");
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir / "locked", fs::perms(0555));
    const int status = test::run_unprivileged([&] {
        try {
            make_originals_folder(dir / "locked/uni", "2026-12-16 14.30.05");
            return 1;
        } catch (const std::runtime_error& e) {
            return std::string(e.what()).find("cannot make the folder for the originals '" +
                                              (dir / "locked/uni (originals 2026-12-16 14.30.05)").string() + "'") ==
                           std::string::npos
                       ? 2
                       : 0;
        }
    });
    fs::permissions(dir / "locked", fs::perms(0755));
    EXPECT_EQ(status, 0);
}

// A folder of originals on a disk that gives every file one mode and its own times (NTFS
// or FAT mounted the usual way): the restore gives each file the permissions, times and
// (as root) owner the record keeps, not the copy's.
TEST_F(Restore, PermissionsOwnerAndTimesComeFromTheRecordNotFromTheCopies) {
    fs::permissions("uni/001 Lions FC/away.png", fs::perms(0444));
    fs::permissions("uni/002 Harbour United/home.png", fs::perms(0600));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown("uni/002 Harbour United/home.png", 1234, 5678), 0);
    }
    take_before();
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    for (const auto& e : fs::recursive_directory_iterator("originals")) {
        if (!e.is_regular_file() || e.path().filename() == kRecordName) continue;
        fs::permissions(e.path(), fs::perms(0777));
        fs::last_write_time(e.path(), fs::file_time_type::clock::now());
        if (root) {
            ASSERT_EQ(::chown(e.path().c_str(), 0, 0), 0);
        }
    }
    const Outcome o = run_cli({"--restore", "originals"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(tree_state("uni", true), before_);
    struct stat st {};
    ASSERT_EQ(::stat("uni/002 Harbour United/home.png", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
}

}  // namespace
}  // namespace varnick
