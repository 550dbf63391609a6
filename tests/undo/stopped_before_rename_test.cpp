// A run or a restore killed in the one place where a whole temporary file of ours has a
// name in the user's folder: after the name is given and before it is renamed over the
// file it replaces. The next restore clears it with the rest: the folder is as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "kit_factory.hpp"
#include "rename_wrap.hpp"
#include "run/batch_run.hpp"
#include "undo/restore.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::names_starting_with;
using test::tree_state;

// Runs `body` in a child that the seam ends at its `nth` rename of a temporary file;
// true when it ended there.
bool stopped_at_rename(int nth, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        test::renames::stop_at = nth;
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == test::renames::kStoppedStatus;
}

// Every temporary file of ours below `folder`.
std::vector<std::string> temporary_files(const fs::path& folder) {
    std::vector<std::string> found = names_starting_with(folder, ".varnick-");
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_directory()) continue;
        for (const std::string& name : names_starting_with(e.path(), ".varnick-")) {
            found.push_back(fs::relative(e.path() / name, folder).string());
        }
    }
    return found;
}

class StoppedBeforeRename : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::write_png(uni_ / "001 Lions" / "home.png", factory::make_kit(1));
        factory::write_png(uni_ / "001 Lions" / "away.png", factory::make_kit(2));
        test::write_bytes(uni_ / "001 Lions" / "config.txt", "model = 28\n");
        factory::write_png(uni_ / "002 Bears" / "home.png", factory::make_kit(3));
        fs::create_directory(originals_);
        before_ = tree_state(uni_, true);
    }
    BatchResult convert() {
        BatchRequest request;
        request.folder_selected = uni_;
        request.model0 = true;
        request.template_path = dir_ / kTemplateName;
        request.code_page = platform::CodePage("UTF-8");
        request.tuning.workers = 1;
        request.backup_folder = originals_;
        return run_batch(request);
    }
    // A restore gives the folder back whole, with no temporary file left in it.
    void expect_restored() {
        const RestoreResult restored = restore_run(originals_, false);
        EXPECT_EQ(restored.status, RestoreResult::Status::completed) << restored.error;
        EXPECT_EQ(restored.leftovers_removed, 1u);
        EXPECT_EQ(tree_state(uni_, true), before_);
        EXPECT_EQ(temporary_files(uni_), std::vector<std::string>{});
        EXPECT_EQ(temporary_files(originals_), std::vector<std::string>{});
    }

    test::TempDir dir_;
    const fs::path uni_ = dir_ / "uni";
    const fs::path originals_ = dir_ / "originals";
    std::map<std::string, std::string> before_;
};

// The kill lands before the first, second, ... replacement (the run replaces four files).
TEST_P(StoppedBeforeRename, ARunStoppedThereIsPutBackWithNothingLeft) {
    ASSERT_TRUE(stopped_at_rename(GetParam(), [&] { convert(); }));
    ASSERT_EQ(temporary_files(uni_).size(), 1u) << "the kill did not land between naming and renaming";
    expect_restored();
}

TEST_P(StoppedBeforeRename, ARestoreStoppedThereLeavesNothingAfterTheNextRestore) {
    const BatchResult run = convert();
    ASSERT_EQ(run.status, BatchStatus::completed) << run.error;
    ASSERT_TRUE(stopped_at_rename(GetParam(), [&] { restore_run(originals_, false); }));
    ASSERT_EQ(temporary_files(uni_).size(), 1u) << "the kill did not land between naming and renaming";
    expect_restored();
}

INSTANTIATE_TEST_SUITE_P(AtEachReplacement, StoppedBeforeRename, ::testing::Values(1, 2, 4));

}  // namespace
}  // namespace varnick
