// The net's small rules, each where a plausible mistake would slip past the round trips:
// the lock before the record, a cut log line told from a changed one, a FIFO as the log,
// the first run of a plan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli_outcome.hpp"
#include "kit_factory.hpp"
#include "platform/files.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"
#include "run/template_places.hpp"
#include "test_support.hpp"
#include "undo/backup.hpp"
#include "undo/run_record.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::run_cli;
using test::write_bytes;

// The folder is held before its record is read: with another holder, a run and a restore
// say the folder is in use, whatever the record holds, and change nothing.
TEST(TheNet, TheFolderIsHeldBeforeItsRecordIsRead) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::make_sample_uni("uni");
    write_bytes("orig/varnick-run.record", "not a record at all\n");
    const auto before = test::tree_state("uni");
    const fs::path orig = platform::normal_folder("orig");
    platform::FolderLock held(orig);
    const test::Outcome o = run_cli({"--restore", "orig"});
    EXPECT_NE(o.err.find("is in use by another run or restore"), std::string::npos) << o.err;
    // (The command line looks at the record once before a run, to refuse a folder of other
    // originals early; the run's own net takes the folder first.)
    EXPECT_THROW(Backup(orig, platform::normal_folder("uni"), false, "2027-01-04 10:00:00"), platform::FolderInUse);
    EXPECT_EQ(test::tree_state("uni"), before);
    EXPECT_EQ(read_bytes("orig/varnick-run.record"), "not a record at all\n");
}

// What the runs left in the log: a recorded state, or one followed by a first part of the
// next recorded line (a byte a power cut lost reads as zero); a whole line that differs
// anywhere, even in its last byte, is the user's.
TEST(TheNet, ACutLogLineIsToldFromAChangedOne) {
    const std::string before = "[logfile 2020-01-01 00:00:00] an earlier line\r\n";
    const std::string line = "[logfile 2027-01-04 10:00:00] the size of 'a.png' is 8x8, not 512x512\r\n";
    Generation log;
    log.written = {Checksum::of(before.data(), before.size()),
                   Checksum::of(before.data(), before.size()).then(line.data(), line.size())};
    log.appended = {"", line};
    const auto whole = [&](const std::string& now) { return log.whole_part(now.data(), now.size()); };
    EXPECT_EQ(whole(before), before.size());
    EXPECT_EQ(whole(before + line), before.size() + line.size());
    EXPECT_EQ(whole(before + line.substr(0, 10)), before.size());
    std::string zeroed = before + line.substr(0, 20);
    zeroed[before.size() + 5] = '\0';
    EXPECT_EQ(whole(zeroed), before.size());
    std::string changed_end = before + line;
    changed_end[changed_end.size() - 3] = '!';
    EXPECT_FALSE(whole(changed_end));
    std::string changed_start = before + line.substr(0, 10);
    changed_start[before.size() + 1] = 'L';
    EXPECT_FALSE(whole(changed_start));
    EXPECT_FALSE(whole(before + line + "x"));
    EXPECT_FALSE(whole(before.substr(0, before.size() - 1)));
}

// A first line cut short in a log the user had (a full disk, a power cut): the next run
// knows it as the runs', cuts it off and goes on; the restore gives the user's log back.
TEST(TheNet, ACutFirstLogLineIsKnownAndCutOff) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::write_png("uni/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    const std::string users = "[logfile 2020-01-01 00:00:00] a line of the user's log\r\n";
    write_bytes("uni/log.txt", users);
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    const std::string after = read_bytes("uni/log.txt");
    ASSERT_GT(after.size(), users.size() + 20);
    fs::resize_file("uni/log.txt", users.size() + 20);  // the first line cut short
    const test::Outcome again = run_cli({"--backup", "orig", "uni"});
    ASSERT_EQ(again.code, 0) << again.err;
    const std::string log = read_bytes("uni/log.txt");
    EXPECT_EQ(log.rfind(users, 0), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;  // the user's line and one whole line
    const test::Outcome restore = run_cli({"--restore", "orig"});
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(read_bytes("uni/log.txt"), users);
}

// Without originals kept, the next run's line is whole and on a line of its own: a run's
// line cut short goes; a last line of the user's, or a run's whole line that lost its end,
// gets its end.
TEST(TheNet, TheNextLineIsWholeAfterACutOrUnendedLastLine) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::write_png("uni/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    struct Case {
        std::string log;   // before the run
        std::string kept;  // what of it stays, before the run's line
    };
    const std::string whole = "[logfile 2020-01-01 00:00:00] the user's line\r\n";
    const std::string ended = "[logfile 2027-01-01 10:00:00] the file 'x.png' returned error False";
    const std::string sized = "[logfile 2027-01-01 10:00:00] the size of 'x.png' 8x8 is not supported or your image "
                              "is not indexed, if the next value is 4 then your image is indexed VALUE=4";
    for (const Case& c : {Case{"", ""}, Case{whole, whole},
                          Case{whole + "[logfile 2027-01-01 10:00:00] the size of 'x.png' is 25", whole},
                          Case{whole + ended, whole + ended + "\r\n"}, Case{sized, sized + "\r\n"},
                          Case{"[logf", "[logf\r\n"}, Case{"[", "[\r\n"},
                          Case{whole + "my own note", whole + "my own note\r\n"},
                          Case{"a note\r\n[logfile", "a note\r\n[logfile\r\n"}}) {
        SCOPED_TRACE(c.log);
        write_bytes("uni/log.txt", c.log);
        ASSERT_EQ(run_cli({"uni"}).code, 0);
        const std::string log = read_bytes("uni/log.txt");
        ASSERT_EQ(log.rfind(c.kept, 0), 0u) << log;
        const std::string added = log.substr(c.kept.size());
        EXPECT_EQ(added.rfind("[logfile ", 0), 0u) << added;
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
        EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
    }
}

// A FIFO named log.txt, with a reader waiting on it or none: refused as no regular file,
// never waited for, with and without originals kept.
TEST(TheNet, AFifoAsTheLogIsRefusedWithOrWithoutAReader) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::write_png("uni/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    ASSERT_EQ(::mkfifo("uni/log.txt", 0644), 0);
    for (const bool reader : {false, true}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(reader ? "a reader" : "no reader") + (keep ? ", originals kept" : ""));
            const int fd = reader ? ::open("uni/log.txt", O_RDONLY | O_NONBLOCK) : -1;
            fs::remove_all("orig");
            const test::Outcome o = keep ? run_cli({"--backup", "orig", "uni"}) : run_cli({"uni"});
            if (fd >= 0) ::close(fd);
            EXPECT_EQ(o.code, 1) << o.err;
            EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
        }
    }
}

// A restore that cannot start says which kind of reason it has, touching nothing.
TEST(TheNet, ARestoreThatCannotStartSaysWhy) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "uni");
    const std::string uni = fs::canonical(dir.path() / "uni").string();
    const fs::path orig = dir.path() / "orig";
    fs::create_directories(orig);
    EXPECT_EQ(restore_run(orig, false).status, RestoreResult::Status::no_record);
    write_bytes(record_path(orig), "varnick run record 9\nrun\t2027-01-01\t" + uni + "\n");
    EXPECT_EQ(restore_run(orig, false).status, RestoreResult::Status::record_refused);
    write_bytes(record_path(orig), "varnick run record 1\nrun\t2027-01-01\t" + uni + "\nwrote\t0\t1\t0\ta.png\n");
    {
        platform::FolderLock held(orig);
        EXPECT_EQ(restore_run(orig, false).status, RestoreResult::Status::in_use);
    }
    EXPECT_EQ(restore_run(orig, true).status, RestoreResult::Status::completed);
    fs::remove_all(dir.path() / "uni");
    EXPECT_EQ(restore_run(orig, false).status, RestoreResult::Status::uni_missing);
    for (const auto status : {RestoreResult::Status::no_record, RestoreResult::Status::record_refused,
                              RestoreResult::Status::in_use, RestoreResult::Status::uni_missing}) {
        EXPECT_TRUE(RestoreResult::refused(status));
    }
    EXPECT_FALSE(RestoreResult::refused(RestoreResult::Status::failed));
}

// An empty folder to put back into, or to keep originals in, is no folder at all (an unset
// variable in a script): a usage error, nothing touched.
TEST(TheNet, AnEmptyFolderNameIsAUsageError) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::make_sample_uni("uni");
    const auto before = test::tree_state("uni");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--restore", "orig", "--to", ""}, std::vector<std::string>{"--backup", "", "uni"},
          std::vector<std::string>{"--restore", ""}}) {
        const test::Outcome o = run_cli(args);
        EXPECT_EQ(o.code, 2) << o.err;
        EXPECT_NE(o.err.find("needs a path"), std::string::npos) << o.err;
    }
    EXPECT_EQ(test::tree_state("uni"), before);
}

// A plan of two runs says when the first began, not the last.
TEST(TheNet, APlanNamesItsFirstRun) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "uni");
    const std::string uni = fs::canonical(dir.path() / "uni").string();
    write_bytes(dir.path() / "orig/varnick-run.record", "varnick run record 1\nrun\t2027-01-01 08:00:00\t" + uni +
                                                             "\nwrote\t0\t1\t0\thome.png\nrun\t2027-01-03 09:00:00\t" +
                                                             uni + "\nwrote\t0\t1\t0\taway.png\n");
    const RestoreResult plan = restore_plan(dir.path() / "orig");
    EXPECT_EQ(plan.status, RestoreResult::Status::completed) << plan.error;
    EXPECT_EQ(plan.runs, 2u);
    EXPECT_EQ(plan.first_run, "2027-01-01 08:00:00");
    EXPECT_EQ(plan.total, 2u);
}

// A folder of originals whose record names another uni folder (the uni folder moved since,
// or another one's) takes no run, from the library as from the command line: its record
// stays as it was, one a restore reads.
TEST(TheNet, ARecordOfAnotherUniFolderTakesNoRunAndStaysReadable) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(dir.path() / kTemplateName, factory::make_template());
    factory::make_sample_uni("uni");
    ASSERT_EQ(run_cli({"--backup", "orig", "uni"}).code, 0);
    const std::string record = read_bytes("orig/varnick-run.record");
    fs::rename("uni", "uni moved");
    BatchRequest request;
    request.folder_selected = platform::normal_folder("uni moved");
    request.backup_folder = platform::normal_folder("orig");
    const BatchResult result = run_batch(request);
    EXPECT_EQ(result.status, BatchStatus::originals_refused);
    EXPECT_NE(result.error.find("holds the originals of another uni folder"), std::string::npos) << result.error;
    EXPECT_EQ(read_bytes("orig/varnick-run.record"), record);
    EXPECT_EQ(run_cli({"--restore", "orig", "--to", "uni moved"}).code, 0);
}

}  // namespace
}  // namespace varnick
