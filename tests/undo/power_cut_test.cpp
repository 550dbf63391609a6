// A run and a restore cut by a power failure after any call that changes a file: every kit
// is whole in every state the disk can be left in, and a restore (after a run, a second
// restore) gives the uni folder back. The calls are recorded on a model of the folder
// (support/power_cut.hpp).
#include "power_cut.hpp"

#include <gtest/gtest.h>

#include <iostream>

#include "cli_outcome.hpp"
#include "kit/kit_files.hpp"
#include "kit_factory.hpp"
#include "platform/native_path.hpp"
#include "run/batch_run.hpp"
#include "run/restore.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
namespace cut = test::power_cut;
using test::run_cli;

// The part of `tree` below `folder`, by value.
std::map<std::string, std::string> below(const cut::Tree& tree, const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : tree) {
        if (path.compare(0, folder.size() + 1, folder + "/") == 0) out.emplace(path, bytes ? *bytes : "(folder)");
    }
    return out;
}

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::write_png(root_ / "uni/001 Lions/home.png", factory::make_kit(1));
        factory::write_png(root_ / "uni/002 Harbour/gk/keeper.png", factory::make_kit(2));
        factory::write_png(root_ / "uni/003 Old Town/small.png",
                           cv::Mat(256, 256, CV_8UC4, cv::Scalar(30, 90, 160, 255)));
        test::write_bytes(root_ / "uni/001 Lions/config.txt", "name = Lions\r\nmodel = 28\r\n");
        initial_ = below(cut::read_tree(root_), "uni");
    }

    std::string uni() const { return (root_ / "uni").string(); }
    std::string orig() const { return (root_ / "orig").string(); }

    // Every kit texture and text file of the uni folder holds what it held before or what
    // the run made of it, whole.
    void expect_whole(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& done) {
        for (const auto& [path, bytes] : initial_) {
            if (kit_file_kind(fs::path(path).filename().native(), true) == KitFileKind::none) continue;
            const auto at = now.find(path);
            ASSERT_NE(at, now.end()) << path << " is gone";
            EXPECT_TRUE(at->second == bytes || at->second == done.at(path)) << path << " is torn";
        }
    }

    // A restore, then a run and a restore again: the uni folder comes back each time.
    void expect_put_back(bool run_again) {
        const RestoreResult restored = restore_run(platform::normal_folder(orig()), false);
        ASSERT_TRUE(
            restored.status == RestoreResult::Status::completed ||
            (restored.status == RestoreResult::Status::no_record && !fs::exists(root_ / "orig/varnick-run.record")))
            << restored.error;
        EXPECT_TRUE(restored.left.empty()) << restored.left.front();
        EXPECT_EQ(below(cut::read_tree(root_), "uni"), initial_);
        if (!run_again) return;
        ASSERT_EQ(run_cli({"--model0", "--backup", orig(), uni()}).code, 0);
        ASSERT_EQ(restore_run(platform::normal_folder(orig()), false).status, RestoreResult::Status::completed);
        EXPECT_EQ(below(cut::read_tree(root_), "uni"), initial_);
    }

    // Every state the recorded calls can leave, rebuilt in turn: every kit whole (as
    // before, or as `done`), and put back as expect_put_back says.
    void expect_every_cut_put_back(const std::map<std::string, std::string>& done, bool run_again) {
        const std::vector<cut::Tree> states = cut::every_cut();
        std::cout << cut::calls() << " calls, " << states.size() << " states a cut leaves\n";
        for (std::size_t i = 0; i < states.size(); ++i) {
            SCOPED_TRACE("state " + std::to_string(i) + " of " + std::to_string(states.size()));
            cut::write_tree(root_, states[i]);
            expect_whole(below(states[i], "uni"), done);
            expect_put_back(run_again);
            if (HasFailure()) return;
        }
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    fs::path root_ = dir_.path() / "work";
    std::map<std::string, std::string> initial_;
};

TEST_F(PowerCut, ARunCutAtAnyMomentLeavesEveryKitWholeAndIsPutBack) {
    cut::start(root_);
    const test::Outcome run = run_cli({"--model0", "--backup", orig(), uni()});
    cut::stop();
    ASSERT_EQ(run.code, 0) << run.err;
    const auto done = below(cut::read_tree(root_), "uni");
    EXPECT_GT(cut::calls(), 20u);
    expect_every_cut_put_back(done, true);
}

// The second run logs the converted kits and appends to the log the first one made.
TEST_F(PowerCut, ASecondRunCutAtAnyMomentIsPutBackWithTheFirst) {
    ASSERT_EQ(run_cli({"--model0", "--backup", orig(), uni()}).code, 0);
    const auto done = below(cut::read_tree(root_), "uni");
    cut::start(root_);
    const test::Outcome run = run_cli({"--backup", orig(), uni()});
    cut::stop();
    ASSERT_EQ(run.code, 0) << run.err;
    expect_every_cut_put_back(done, true);
}

TEST_F(PowerCut, ARestoreCutAtAnyMomentIsFinishedByTheNext) {
    ASSERT_EQ(run_cli({"--model0", "--backup", orig(), uni()}).code, 0);
    const auto done = below(cut::read_tree(root_), "uni");
    cut::start(root_);
    EXPECT_EQ(restore_run(platform::normal_folder(orig()), false).status, RestoreResult::Status::completed);
    cut::stop();
    EXPECT_GT(cut::calls(), 5u);
    expect_every_cut_put_back(done, false);
}

}  // namespace
}  // namespace varnick
