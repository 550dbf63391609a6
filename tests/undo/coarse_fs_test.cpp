// Originals kept on, and put back onto, a file system that cannot hold permissions or fine
// times (coarse_fs_wrap): the run says so once and the record keeps them, so the restore
// into an ordinary folder is exact; a restore onto such a file system names every file it
// could not give its recorded permissions or times, and does not say "Restored".
#include <gtest/gtest.h>

#include "cli_outcome.hpp"
#include "coarse_fs_wrap.hpp"
#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::run_cli;
using test::tree_state;

class CoarseFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_.path() / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_.path() / "uni");
        fs::permissions("uni/001 Lions FC/home.png", fs::perms(0640));
        // Times with nanoseconds, an odd second: no coarse disk holds them.
        for (const auto& e : fs::recursive_directory_iterator("uni")) {
            if (e.is_regular_file()) {
                fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(24 * 30) -
                                                  std::chrono::seconds(1) - std::chrono::nanoseconds(123456789));
            }
        }
    }
    void TearDown() override { test::coarse::below.clear(); }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
};

TEST_F(CoarseFileSystem, TheRecordKeepsWhatTheFolderOfOriginalsCannotHold) {
    const auto before = tree_state("uni", true);
    fs::create_directories("originals");
    test::coarse::below = fs::absolute("originals");
    const Outcome run = run_cli({"--backup", "originals", "uni"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string note = "the folder of originals cannot hold their permissions or times exactly";
    const std::size_t said = run.err.find(note);
    EXPECT_NE(said, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(note, said + 1), std::string::npos) << "said more than once: " << run.err;
    // The copies are as the disk made them; the restore goes by the record.
    EXPECT_EQ(fs::status("originals/001 Lions FC/home.png").permissions(), fs::perms(0777));
    const Outcome restore = run_cli({"--restore", "originals"});
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(restore.out.rfind("Restored ", 0), 0u) << restore.out;
    EXPECT_EQ(tree_state("uni", true), before);
}

TEST_F(CoarseFileSystem, ARestoreOntoSuchADiskNamesWhatItCouldNotPutBackExactly) {
    const std::map<std::string, std::string> bytes_before = [] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator("uni")) {
            if (e.is_regular_file()) out[e.path().string()] = test::read_bytes(e.path());
        }
        return out;
    }();
    ASSERT_EQ(run_cli({"--backup", "originals", "uni"}).code, 0);
    test::coarse::below = fs::absolute("uni");
    const Outcome restore = run_cli({"--restore", "originals"});
    EXPECT_EQ(restore.code, 1) << restore.err;
    EXPECT_EQ(restore.out.rfind("Partly restored ", 0), 0u) << restore.out;
    EXPECT_NE(restore.err.find("001 Lions FC/home.png: original put back, but the file system did not take its "
                               "recorded permissions or times"),
              std::string::npos)
        << restore.err;
    EXPECT_NE(restore.err.find("4 originals put back without the permissions or times the record keeps"),
              std::string::npos)
        << restore.err;
    for (const auto& [path, bytes] : bytes_before) EXPECT_EQ(test::read_bytes(path), bytes) << path;
}

}  // namespace
}  // namespace varnick
