// Runs of the real program killed at random moments: every kit texture and kit text file
// is either as it was or completely converted, and nothing left over is ever collected.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <thread>

#include "kit_conversion/batch_run.hpp"
#include "kit_conversion/collection.hpp"
#include "kit_conversion/kit_texture.hpp"
#include "kit_conversion/model_setting.hpp"
#include "kit_factory.hpp"
#include "platform/files.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Three kits go into each team folder, so 24 kits fill team0 to team7, and the 8 texts put one
// config.txt in each. A round thus checks 32 files.
constexpr int kKits = 24;
constexpr int kTexts = 8;
constexpr int kRounds = 16;

// The two states a file may be in after a kill. A kit leaves converted empty and a text file
// leaves converted_pixels empty, which is how the check tells them apart.
struct Expected {
    std::string original;
    cv::Mat converted_pixels;  // kits
    std::string converted;     // text files
};

// Writes the same tree on each call, since the pixels depend on the kit's number alone. With a
// null expected it writes files and records nothing, which is how the rounds rebuild the tree that
// the first call described.
void build(const fs::path& uni, std::map<fs::path, Expected>* expected) {
    for (int i = 0; i < kKits; ++i) {
        const fs::path kit = uni / ("team" + std::to_string(i / 3)) / ("kit" + std::to_string(i) + ".png");
        const cv::Mat pixels = factory::make_kit(static_cast<unsigned>(i), false);
        factory::write_png(kit, pixels);
        if (expected) {
            // The wanted picture is worked out here with paste_pieces on a fresh template,
            // independently of the program run.
            cv::Mat target = factory::make_template();
            paste_pieces(pixels, target);
            (*expected)[kit] = {test::read_bytes(kit), target, {}};
        }
    }
    for (int i = 0; i < kTexts; ++i) {
        const fs::path text = uni / ("team" + std::to_string(i)) / "config.txt";
        const std::string contents = "name = " + std::to_string(i) + "\nmodel = 28\n";
        test::write_bytes(text, contents);
        if (expected) (*expected)[text] = {contents, {}, rewrite_model_lines(contents, platform::CodePage("UTF-8"))};
    }
}

pid_t start(const fs::path& folder) {
    pid_t child = fork();
    // In the child, _exit is used instead of exit so that the test's own buffers and exit handlers
    // are not run a second time. It is reached only when chdir or execl fails.
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(VARNICK_BATCH_EXE, "varnick-batch", "--model0", "uni", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

TEST(KilledRuns, LeaveEveryFileWholeAndNothingThatALaterRunCollects) {
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    const fs::path uni = dir / "uni";
    std::map<fs::path, Expected> expected;
    build(uni, &expected);

    // How long a whole run takes, so that kills fall anywhere within one.
    const auto begin = Clock::now();
    int status = 0;
    waitpid(start(dir.path()), &status, 0);
    // A run that failed early would give too short a time, and the kills would then bunch at the
    // start.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin);

    // The fixed seed repeats the same draws, though where a kill lands still depends on the
    // measured time.
    std::mt19937 random(20261215);
    int checked = 0, converted = 0, untouched = 0, left_over = 0;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(uni);
        build(uni, nullptr);
        const pid_t child = start(dir.path());
        // The remainder lies from 0 to just under a whole run, so a kill may come before the first
        // file or near the last.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % whole_run.count()));
        kill(child, SIGKILL);
        // Waiting makes sure the child is gone before its files are read. Until then an ended
        // child keeps its process number, so the kill cannot hit a stranger.
        waitpid(child, &status, 0);

        for (const auto& [file, want] : expected) {
            const std::string now = test::read_bytes(file);
            ++checked;
            if (now == want.original) {
                ++untouched;
                continue;
            }
            ++converted;
            if (want.converted_pixels.empty()) {
                EXPECT_EQ(now, want.converted) << file << " in round " << round;
            } else {
                const cv::Mat got =
                    cv::imdecode(std::vector<unsigned char>(now.begin(), now.end()), cv::IMREAD_UNCHANGED);
                // Sizes must agree before cv::norm may compare the pictures; a file that does not
                // decode gives an empty picture and stops here.
                ASSERT_EQ(got.size(), want.converted_pixels.size()) << file << " in round " << round;
                // NORM_INF is the largest difference in any channel, so 0 means identical pixels.
                EXPECT_EQ(cv::norm(got, want.converted_pixels, cv::NORM_INF), 0.0) << file << " in round " << round;
            }
        }
        // Left-over temporary files are hidden from collection by their leading dot.
        const std::vector<fs::path> collected = getFilenames(uni, kit_patterns(true));
        EXPECT_EQ(collected.size(), static_cast<std::size_t>(kKits + kTexts)) << "round " << round;
        for (const auto& entry : fs::recursive_directory_iterator(uni)) {
            // Left-over files are counted for the report below and are no failure.
            if (entry.path().filename().string().rfind(platform::kTempPrefix, 0) == 0) ++left_over;
        }
    }
    std::printf(
        "[ killed runs ] %d rounds, %d files checked (%d converted, %d untouched), %d temporary files left "
        "over, none collected; a whole run takes %.0f ms\n",
        kRounds, checked, converted, untouched, left_over, whole_run.count() / 1000.0);
    // Both counts must be above zero, or the kills all came too late or too early to show
    // anything.
    EXPECT_GT(converted, 0);
    EXPECT_GT(untouched, 0);
}

}  // namespace
}  // namespace varnick
