// A run and a restore cut by a power failure after any call that changes a file, or in
// the middle of a write at any byte: every kit is whole in every state the disk can be
// left in, and a restore (after a run, a second restore) gives the uni folder back. The calls are recorded on a model of the folder
// (support/power_cut.hpp).
#include "power_cut.hpp"

#include <gtest/gtest.h>

#include <iostream>

#include "cli_outcome.hpp"
#include "kit/kit_files.hpp"
#include "kit_factory.hpp"
#include "platform/native_path.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
namespace cut = test::power_cut;
using test::run_cli;

// The paths whose bytes differ between `a` and `b`, or are in one only: short enough to read.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [path, bytes] : a) {
        if (!b.count(path)) {
            out += " [" + path + "] gone;";
        } else if (b.at(path) != bytes) {
            out += " [" + path + "] differs;";
        }
    }
    for (const auto& [path, bytes] : b) {
        if (!a.count(path)) out += " [" + path + "] added;";
    }
    return out;
}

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
        EXPECT_EQ(differences(initial_, below(cut::read_tree(root_), "uni")), "");
        if (!run_again) return;
        ASSERT_EQ(run_cli({"--model0", "--backup", orig(), uni()}).code, 0);
        ASSERT_EQ(restore_run(platform::normal_folder(orig()), false).status, RestoreResult::Status::completed);
        EXPECT_EQ(differences(initial_, below(cut::read_tree(root_), "uni")), "");
    }

    // Every state the recorded calls can leave, rebuilt in turn: every kit whole (as
    // before, or as `done`), and put back as expect_put_back says; those a torn write
    // leaves are put back by one restore.
    void expect_every_cut_put_back(const std::map<std::string, std::string>& done, bool run_again) {
        const std::vector<cut::Tree> states = cut::every_cut();
        const std::vector<cut::Tree> torn = cut::every_torn_write();
        std::cout << cut::calls() << " calls, " << states.size() << " states a cut after one leaves, " << torn.size()
                  << " more a torn write leaves\n";
        for (std::size_t i = 0; i < states.size() + torn.size(); ++i) {
            SCOPED_TRACE("state " + std::to_string(i) + " of " + std::to_string(states.size() + torn.size()));
            const cut::Tree& state = i < states.size() ? states[i] : torn[i - states.size()];
            cut::write_tree(root_, state);
            expect_whole(below(state, "uni"), done);
            expect_put_back(run_again && i < states.size());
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

// A disk that fills at any write of a run (the record's, an original's, a kit's, the log's):
// the run stops and says so, every kit is whole, and once there is room the next run goes
// on and a restore gives the uni folder back.
TEST_F(PowerCut, ADiskFullAtAnyWriteLosesNothingAndTheNextRunGoesOn) {
    const cut::Tree start = cut::read_tree(root_);
    cut::start(root_);
    ASSERT_EQ(run_cli({"--model0", "--backup", orig(), uni()}).code, 0);
    const std::size_t writes = cut::writes();
    cut::stop();
    const auto done = below(cut::read_tree(root_), "uni");
    ASSERT_GT(writes, 10u);
    for (std::size_t at = 1; at <= writes; ++at) {
        SCOPED_TRACE("the disk full at write " + std::to_string(at) + " of " + std::to_string(writes));
        cut::write_tree(root_, start);
        cut::start(root_);
        cut::fill_disk_at(at);
        const test::Outcome full = run_cli({"--model0", "--backup", orig(), uni()});
        cut::stop();
        EXPECT_NE(full.code, 0) << "a run that could not write said it succeeded";
        expect_whole(below(cut::read_tree(root_), "uni"), done);
        const test::Outcome next = run_cli({"--model0", "--backup", orig(), uni()});
        EXPECT_EQ(next.code, 0) << full.err << next.err;
        const auto now = below(cut::read_tree(root_), "uni");
        for (const auto& [path, bytes] : done) {
            if (kit_file_kind(fs::path(path).filename().native(), true) == KitFileKind::none ||
                fs::path(path).filename() == kLogName) {
                continue;  // the log's lines carry the time of their run
            }
            EXPECT_TRUE(now.count(path) != 0 && now.at(path) == bytes) << path << " is not converted";
        }
        expect_put_back(false);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace varnick
