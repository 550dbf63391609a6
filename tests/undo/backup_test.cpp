// varnick-batch --backup DIR: the original of every file a run replaces is kept in DIR,
// byte for byte, with its permissions and modification time, before the file is replaced;
// an original already there is never overwritten; the uni folder ends exactly as a run
// without it leaves it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <sstream>

#include "cli/batch_cli.hpp"
#include "cli_outcome.hpp"
#include "kit_factory.hpp"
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

// Every regular file below `folder`, by its path relative to it, with its bytes; in a
// folder of originals, the record of the runs is left out.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file() && e.path() != record_path(folder))
            files[fs::relative(e.path(), folder).string()] = read_bytes(e.path());
    }
    return files;
}

std::string without_timestamps(const std::string& log) {
    return std::regex_replace(log, std::regex(R"(\[logfile [^\]]*\])"), "[logfile]");
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_ / "uni");
        // An old log, rewritten as a text file by a run with --model0.
        write_bytes(dir_ / "uni/log.txt", "[logfile 2020-01-01 00:00:00] an earlier line\r\n");
        // Unusual permissions and an old time, which the originals must keep.
        fs::permissions(dir_ / "uni/001 Lions FC/home.png", fs::perms(0640));
        fs::last_write_time(dir_ / "uni/001 Lions FC/config.txt",
                            fs::last_write_time(dir_ / "uni/001 Lions FC/config.txt") - std::chrono::hours(24 * 400));
        config_time_ = fs::last_write_time(dir_ / "uni/001 Lions FC/config.txt");
        fs::copy(dir_ / "uni", dir_ / "plain", fs::copy_options::recursive);
        originals_ = files_below(dir_ / "uni");
    }

    // What a run without --backup leaves: the same pixels, the same text, the same log.
    void expect_as_without_backup() {
        const auto with = files_below(dir_ / "uni");
        const auto without = files_below(dir_ / "plain");
        ASSERT_EQ(with.size(), without.size());
        for (const auto& [name, bytes] : without) {
            ASSERT_TRUE(with.count(name)) << name;
            if (fs::path(name).extension() == ".png") {
                const cv::Mat a = cv::imread((dir_ / "uni" / name).string(), cv::IMREAD_UNCHANGED);
                const cv::Mat b = cv::imread((dir_ / "plain" / name).string(), cv::IMREAD_UNCHANGED);
                EXPECT_TRUE(a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0) << name;
            } else {
                const std::string plain = std::regex_replace(bytes, std::regex("/plain/"), "/uni/");
                EXPECT_EQ(without_timestamps(with.at(name)), without_timestamps(plain)) << name;
            }
        }
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    std::map<std::string, std::string> originals_;
    fs::file_time_type config_time_;
};

// The files the sample's run replaces: the four PES6 kits, the kit text file and the old
// log; the kit of another shape is only logged, and not copied.
const std::vector<std::string> kReplaced = {"001 Lions FC/away.png",       "001 Lions FC/config.txt",
                                            "001 Lions FC/home.png",       "002 Harbour United/gk/keeper.png",
                                            "002 Harbour United/home.png", "log.txt"};

TEST_F(Backup, KeepsTheOriginalOfEveryReplacedFileAndLeavesTheUniFolderAsARunWithoutIt) {
    const Outcome o = run_cli({"--model0", "--backup", "originals", "uni"});
    ASSERT_EQ(run_cli({"--model0", "plain"}).code, 0);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err,
              "varnick-batch: 4 kits converted, 1 logged in log.txt, 2 text files rewritten; 6 originals kept in " +
                  (fs::current_path() / "originals").string() + "\n");
    const auto kept = files_below("originals");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : kept) {
        names.push_back(name);
        EXPECT_EQ(bytes, originals_.at(name)) << name;  // byte for byte
    }
    EXPECT_EQ(names, kReplaced);
    struct stat kept_kit {};
    ASSERT_EQ(stat("originals/001 Lions FC/home.png", &kept_kit), 0);
    EXPECT_EQ(kept_kit.st_mode & 07777, 0640u);
    EXPECT_EQ(fs::last_write_time("originals/001 Lions FC/config.txt"), config_time_);
    expect_as_without_backup();
    EXPECT_TRUE(test::names_starting_with("originals", ".").empty());
}

TEST_F(Backup, ASecondRunKeepsTheFirstOriginals) {
    ASSERT_EQ(run_cli({"--model0", "--backup", "originals", "uni"}).code, 0);
    const auto first = files_below("originals");
    const Outcome second = run_cli({"--model0", "--backup", "originals", "uni"});
    EXPECT_EQ(second.code, 0) << second.err;
    // The kits are logged now; the text file and the log are rewritten again, and their
    // originals, already kept, stay the first run's.
    EXPECT_NE(second.err.find("; 0 originals kept in "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("(2 already there from an earlier run, left as they were)"), std::string::npos)
        << second.err;
    EXPECT_EQ(files_below("originals"), first);
}

TEST_F(Backup, ADryRunWritesNothingAndSaysWhereTheOriginalsWouldGo) {
    const Outcome o = run_cli({"--dry-run", "--model0", "--backup", "originals", "uni"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_FALSE(fs::exists("originals"));
    EXPECT_EQ(files_below("uni"), originals_);
    EXPECT_NE(o.err.find("; the originals of 6 files would be kept in " + (fs::current_path() / "originals").string()),
              std::string::npos)
        << o.err;
}

TEST_F(Backup, AFolderInsideTheUniFolderIsAUsageErrorAndNothingIsTouched) {
    fs::create_symlink("uni", "link-to-uni");
    for (const char* inside : {"uni", "uni/originals", "uni/001 Lions FC/../x", "link-to-uni/originals"}) {
        const Outcome o = run_cli({"--backup", inside, "uni"});
        EXPECT_EQ(o.code, 2) << inside;
        EXPECT_NE(o.err.find("is inside the uni folder"), std::string::npos) << o.err;
        EXPECT_EQ(files_below("uni"), originals_) << inside;
    }
    EXPECT_FALSE(fs::exists("uni/originals"));
    EXPECT_FALSE(fs::exists("uni/x"));
}

// Without root's right to pass file permissions, a folder that cannot be written is
// refused before anything is touched when it cannot be made, and stops the run before
// the first file is replaced when it exists but cannot take a file.
TEST_F(Backup, AFolderThatCannotBeWrittenStopsBeforeAnyFileIsReplaced) {
    fs::create_directories("locked/originals");
    fs::permissions("locked", fs::perms(0555));
    fs::permissions("locked/originals", fs::perms(0555));
    // Everything else open to the unprivileged user, so that only the backup folder stops it.
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator("uni")) fs::permissions(e.path(), fs::perms::all);
    fs::permissions("uni", fs::perms::all);
    const int status = test::run_unprivileged([&] {
        const Outcome cannot_make = run_cli({"--backup", "locked/new", "uni"});
        if (cannot_make.code != 2 || cannot_make.err.find("cannot use the backup folder") == std::string::npos)
            return 1;
        if (files_below("uni") != originals_) return 2;
        const Outcome cannot_write = run_cli({"--model0", "--backup", "locked/originals", "uni"});
        if (cannot_write.code != 1) return 3;
        if (cannot_write.err.find("cannot write the record of the run '") == std::string::npos) return 4;
        // Nothing was replaced: every file is as it was (the log may hold new lines only).
        for (const auto& [name, bytes] : files_below("uni")) {
            if (name == "log.txt" ? bytes.rfind(originals_.at(name), 0) != 0 : bytes != originals_.at(name)) return 5;
        }
        return 0;
    });
    fs::permissions("locked", fs::perms(0755));
    fs::permissions("locked/originals", fs::perms(0755));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(files_below("locked").empty());
}

// Copying the backup folder but its record over the uni folder (and removing a log the run
// says it created) gives back the folder as it was before the run. The log's
// original is the log before this run's first line, which comes from a kit of another
// shape at the top, before the log itself is rewritten as a text file.
TEST(BackupRestore, CopyingTheOriginalsBackGivesTheFolderAsItWasBeforeTheRun) {
    struct Case {
        bool model0;
        bool old_log;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.model0 ? "--model0" : "no --model0") + (c.old_log ? ", old log" : ", no log"));
        test::TempDir dir;
        test::WorkingFolder here(dir.path());
        factory::write_png(kTemplateName, factory::make_template());
        factory::make_sample_uni("uni");
        factory::write_png("uni/top.png", cv::Mat(64, 32, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
        if (c.old_log) write_bytes("uni/log.txt", "[logfile 2020-01-01 00:00:00] an earlier line\n");
        fs::permissions("uni/001 Lions FC/home.png", fs::perms(0640));
        // Times well in the past, with nanoseconds, that a copy made now could not have.
        for (const auto& e : fs::recursive_directory_iterator("uni")) {
            if (e.is_regular_file())
                fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(24 * 400) +
                                                  std::chrono::nanoseconds(123456789));
        }
        const auto before = tree_state("uni");

        std::vector<std::string> args{"--backup", "originals", "uni"};
        if (c.model0) args.insert(args.begin(), "--model0");
        const Outcome o = run_cli(args);
        ASSERT_EQ(o.code, 0) << o.err;
        const bool made = o.err.find("; log.txt was created by this run") != std::string::npos;
        EXPECT_EQ(made, !c.old_log) << o.err;
        // Every original is this run's own, counted once (the log's too, when it is also rewritten).
        EXPECT_EQ(o.err.find("already there"), std::string::npos) << o.err;
        const std::size_t changed = 4 + (c.model0 ? 1 : 0) + (c.old_log ? 1 : 0);
        EXPECT_NE(o.err.find("; " + std::to_string(changed) + " originals kept in "), std::string::npos) << o.err;
        EXPECT_NE(tree_state("uni"), before);

        ASSERT_EQ(std::system("cp -a originals/. uni/"), 0);
        fs::remove(record_path("uni"));
        if (made) fs::remove("uni/log.txt");
        EXPECT_EQ(tree_state("uni"), before);
    }
}

// A log that a run made has no original, in that run or in any later run into the same
// folder (the record says who made it); into another folder a run keeps it as it finds it.
TEST(BackupRestore, ALogThatARunMadeHasNoOriginalInLaterRunsEither) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::write_png("uni/a/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    factory::write_png("uni/b/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    const Outcome first = run_cli({"--backup", "originals", "uni"});
    EXPECT_EQ(first.err,
              "varnick-batch: 0 kits converted, 2 logged in log.txt, 0 text files rewritten; 0 originals kept in " +
                  (fs::current_path() / "originals").string() + "; log.txt was created by this run\n");
    EXPECT_FALSE(fs::exists("originals/log.txt"));
    const std::string after_first = read_bytes("uni/log.txt");

    for (const bool model0 : {false, true}) {  // added to, then rewritten as a text file
        const Outcome later = run_cli(model0 ? std::vector<std::string>{"--model0", "--backup", "originals", "uni"}
                                             : std::vector<std::string>{"--backup", "originals", "uni"});
        EXPECT_EQ(later.code, 0) << later.err;
        EXPECT_NE(later.err.find("; 0 originals kept in "), std::string::npos) << later.err;
        EXPECT_EQ(later.err.find("already there"), std::string::npos) << later.err;
        EXPECT_EQ(later.err.find("created by this run"), std::string::npos) << later.err;
        EXPECT_FALSE(fs::exists("originals/log.txt"));
    }

    const Outcome elsewhere = run_cli({"--backup", "elsewhere", "uni"});
    EXPECT_NE(elsewhere.err.find("; 1 original kept in "), std::string::npos) << elsewhere.err;
    EXPECT_NE(read_bytes("elsewhere/log.txt").find(after_first.substr(0, 20)), std::string::npos);
    fs::remove_all("elsewhere");

    const Outcome dry = run_cli({"--dry-run", "--backup", "elsewhere", "uni"});
    EXPECT_NE(dry.err.find("; the originals of 1 file would be kept in "), std::string::npos) << dry.err;
    fs::remove("uni/log.txt");
    const Outcome dry_new = run_cli({"--dry-run", "--backup", "elsewhere", "uni"});
    EXPECT_NE(dry_new.err.find("; the originals of 0 files would be kept in "), std::string::npos) << dry_new.err;
    EXPECT_NE(dry_new.err.find("; log.txt would be created by this run"), std::string::npos) << dry_new.err;
    EXPECT_FALSE(fs::exists("elsewhere"));
    EXPECT_FALSE(fs::exists("uni/log.txt"));
}

// A log whose original cannot be read (here: write-only to the user) stops the run before
// its first new line, naming the log; without --backup the same run appends as ever.
TEST(BackupRestore, ALogWhoseOriginalCannotBeKeptStopsTheRunBeforeItChanges) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(kTemplateName, factory::make_template());
    factory::write_png("uni/small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    const std::string old_log = "[logfile 2020-01-01 00:00:00] an earlier line\r\n";
    write_bytes("uni/log.txt", old_log);
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions("uni", fs::perms::all);
    fs::permissions("uni/small.png", fs::perms(0644));
    fs::permissions("uni/log.txt", fs::perms(0222));
    const int status = test::run_unprivileged([&] {
        const Outcome o = run_cli({"--backup", "originals", "uni"});
        if (o.code != 1) return 1;
        if (o.err.find("cannot keep the original of '" + (fs::current_path() / "uni" / "log.txt").string() + "'") ==
            std::string::npos)
            return 2;
        if (fs::exists("originals/log.txt")) return 3;
        return run_cli({"uni"}).code == 0 ? 0 : 4;  // no original needed: the line is added
    });
    fs::permissions("uni/log.txt", fs::perms(0644));
    EXPECT_EQ(status, 0);
    const std::string log = read_bytes("uni/log.txt");
    EXPECT_EQ(log.rfind(old_log, 0), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);  // the old line and one from the run without --backup
}

}  // namespace
}  // namespace varnick
