// The real program stopped from outside at spread moments of a run over a few hundred
// kits: Ctrl-C, a kill and a closed terminal wind it down (every file whole, only whole log
// lines, no temporary file, a line that says how far it got, exit status 128 + signal);
// SIGKILL, which nothing catches, leaves every file whole, and the next run clears what
// it left. A stopped run and the next one together leave the bytes of one whole run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"
#include "platform/files.hpp"
#include "run/batch_run.hpp"
#include "run/collection.hpp"
#include "undo/run_record.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

#ifdef VARNICK_SANITIZED
// The instrumented program is many times slower: fewer files and rounds.
constexpr int kKits = 40;
constexpr int kOtherShapes = 4;
constexpr int kTexts = 6;
constexpr int kCaughtRounds = 3;
constexpr int kBackupRounds = 2;
constexpr int kKillRounds = 2;
constexpr int kResumedRounds = 3;
#else
constexpr int kKits = 200;
constexpr int kOtherShapes = 10;  // logged, so that rounds also stop among log lines
constexpr int kTexts = 20;
constexpr int kCaughtRounds = 30;
constexpr int kBackupRounds = 5;
constexpr int kKillRounds = 8;
constexpr int kResumedRounds = 25;
#endif

struct Outcome {
    int status = 0;
    std::string err;
};

class StoppedRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        factory::write_png(*dir_ / kTemplateName, factory::make_template());
        build_pristine(*dir_ / "pristine");
        record_converted();
        startup_ = time_run(*dir_ / "empty");
        whole_run_ = time_run(uni());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static void build_pristine(const fs::path& uni) {
        for (int i = 0; i < kKits + kOtherShapes; ++i) {
            const fs::path kit = uni / ("team" + std::to_string(i / 4)) / ("kit" + std::to_string(i) + ".png");
            cv::Mat pixels = factory::make_kit(static_cast<unsigned>(i), false);
            if (i >= kKits) cv::resize(pixels, pixels, cv::Size(256, 256));
            factory::write_png(kit, pixels);
        }
        for (int i = 0; i < kTexts; ++i) {
            test::write_bytes(uni / ("team" + std::to_string(i * 3)) / "config.txt",
                              "name = " + std::to_string(i) + "\nmodel = 28\n");
        }
        fs::create_directories(*dir_ / "empty");
    }

    // Each file's bytes before and after a whole run; the converted kits are checked once
    // by their pixels.
    static void record_converted() {
        restore();
        ASSERT_EQ(run_to_end().status, 0);
        for (const auto& entry : fs::recursive_directory_iterator(*dir_ / "pristine")) {
            if (!entry.is_regular_file()) continue;
            const fs::path relative = entry.path().lexically_relative(*dir_ / "pristine");
            const std::string after = test::read_bytes(uni() / relative);
            original_[relative] = test::read_bytes(entry.path());
            converted_[relative] = after;
            if (relative.extension() != ".png" || after == original_[relative]) continue;
            const cv::Mat kit =
                cv::imdecode(std::vector<unsigned char>(original_[relative].begin(), original_[relative].end()),
                             cv::IMREAD_UNCHANGED);
            cv::Mat want = factory::make_template();
            paste_pieces(kit, want);
            const cv::Mat got =
                cv::imdecode(std::vector<unsigned char>(after.begin(), after.end()), cv::IMREAD_UNCHANGED);
            ASSERT_EQ(got.size(), want.size()) << relative;
            ASSERT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << relative;
        }
    }

    static fs::path uni() { return *dir_ / "uni"; }

    static void restore() {
        fs::remove_all(uni());
        fs::copy(*dir_ / "pristine", uni(), fs::copy_options::recursive);
    }

    static pid_t start(const fs::path& folder, const fs::path& backup = {}) {
        const std::string err = (*dir_ / "err.txt").string();
        pid_t child = fork();
        if (child == 0) {
            const int out = open("/dev/null", O_WRONLY);
            const int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || error < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0) _exit(125);
            if (chdir(dir_->path().c_str()) != 0) _exit(126);
            if (backup.empty()) {
                execl(VARNICK_BATCH_EXE, "varnick-batch", "--model0", folder.c_str(), static_cast<char*>(nullptr));
            } else {
                execl(VARNICK_BATCH_EXE, "varnick-batch", "--model0", "--backup", backup.c_str(), folder.c_str(),
                      static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        return child;
    }

    static Outcome finish(pid_t child) {
        Outcome outcome;
        waitpid(child, &outcome.status, 0);
        outcome.err = test::read_bytes(*dir_ / "err.txt");
        return outcome;
    }

    static Outcome run_to_end() { return finish(start(uni())); }

    // varnick-batch --restore `originals`, to its end.
    static Outcome restore_from(const fs::path& originals) {
        const pid_t child = fork();
        if (child == 0) {
            const std::string err = (*dir_ / "err.txt").string();
            const int out = open("/dev/null", O_WRONLY);
            const int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || error < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0) _exit(125);
            execl(VARNICK_BATCH_EXE, "varnick-batch", "--restore", originals.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return finish(child);
    }

    static Outcome run_and_signal(int signal_number, microseconds delay, const fs::path& backup = {}) {
        const pid_t child = start(uni(), backup);
        std::this_thread::sleep_for(delay);
        kill(child, signal_number);
        return finish(child);
    }

    static microseconds time_run(const fs::path& folder) {
        restore();
        const auto begin = Clock::now();
        const Outcome outcome = finish(start(folder));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return std::chrono::duration_cast<microseconds>(Clock::now() - begin);
    }

    // A moment after the program has started (its handlers are in place) and before the
    // run could end. The run is timed once, while the machine may be busier than later:
    // a run that ends before its signal narrows the moments that follow.
    static microseconds moment(std::mt19937& random) {
        const auto span = std::max<long long>(1, static_cast<long long>((whole_run_ - startup_).count() * 0.9 * pace_));
        return startup_ + microseconds(static_cast<long long>(random() % span));
    }
    static void ended_before_its_signal() { pace_ *= 0.6; }

    static std::vector<std::string> temporary_files() {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(uni())) {
            if (entry.path().filename().string().rfind(platform::kTempPrefix, 0) == 0) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    // Checks that every file is either its original or its converted self; returns the
    // files that changed.
    static std::set<fs::path> changed_files(const std::string& round) {
        std::set<fs::path> changed;
        for (const auto& [relative, original] : original_) {
            const std::string now = test::read_bytes(uni() / relative);
            if (now == original) continue;
            // The same file converts to the same bytes in every run.
            EXPECT_TRUE(now == converted_.at(relative)) << relative << " is neither whole nor untouched in " << round;
            changed.insert(uni() / relative);
        }
        return changed;
    }

    // The files changed or logged, checking on the way that the log holds whole lines only.
    static std::set<fs::path> handled_files(const std::string& round) {
        std::set<fs::path> handled = changed_files(round);
        if (fs::exists(uni() / "log.txt")) {
            static const std::regex line(
                R"(\[logfile \d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?\] the size of '(.+)' 256x256 is not supported or your image is not indexed, if the next value is 4 then your image is indexed VALUE=4)");
            const std::string log = test::read_bytes(uni() / "log.txt");
            EXPECT_TRUE(log.empty() || log.substr(log.size() - 2) == "\r\n")
                << "a partial line ends the log in " << round;
            std::size_t at = 0;
            for (std::size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
                std::smatch match;
                const std::string text = log.substr(at, end - at);
                if (std::regex_match(text, match, line)) {
                    handled.insert(fs::path(match[2].str()));
                } else {
                    ADD_FAILURE() << "not a whole log line in " << round << ": " << text;
                }
            }
        }
        return handled;
    }

    // The files of a run stopped after `n` files are the first `n` in collection order.
    static void expect_first(std::size_t n, const std::set<fs::path>& handled, const std::string& round) {
        std::vector<fs::path> order = getFilenames(platform::normal_folder(uni()), kit_patterns(true));
        order.erase(
            std::remove_if(order.begin(), order.end(), [](const fs::path& p) { return p.filename() == "log.txt"; }),
            order.end());
        ASSERT_LE(n, order.size()) << round;
        EXPECT_EQ(handled, std::set<fs::path>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n))) << round;
    }

    static test::TempDir* dir_;
    static std::map<fs::path, std::string> original_;
    static std::map<fs::path, std::string> converted_;
    static microseconds startup_;
    static microseconds whole_run_;
    static double pace_;
};

test::TempDir* StoppedRuns::dir_ = nullptr;
std::map<fs::path, std::string> StoppedRuns::original_;
std::map<fs::path, std::string> StoppedRuns::converted_;
microseconds StoppedRuns::startup_{0};
microseconds StoppedRuns::whole_run_{0};
double StoppedRuns::pace_ = 1.0;

TEST_F(StoppedRuns, CtrlCAKillOrAClosedTerminalWindTheRunDownAndSayHowFarItGot) {
    const std::regex how_far(R"(varnick-batch: Interrupted after (\d+) of (\d+) files \(.+\): .*\n)");
    const std::regex while_collecting(
        R"(varnick-batch: Interrupted while looking for kits \(.+\): no file was changed\.\n)");
    std::mt19937 random(20261215);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        int caught = 0, before_start = 0, after_end = 0, collecting = 0;
        for (int attempt = 0; caught < kCaughtRounds && attempt < 3 * kCaughtRounds; ++attempt) {
            restore();
            const Outcome outcome = run_and_signal(signal_number, moment(random));
            const std::string round = std::string(strsignal(signal_number)) + " round " + std::to_string(attempt);
            const std::set<fs::path> handled = handled_files(round);
            EXPECT_EQ(temporary_files(), std::vector<std::string>{}) << round;
            if (WIFSIGNALED(outcome.status)) {
                // Before the program's handlers were in place: nothing may have changed.
                EXPECT_EQ(WTERMSIG(outcome.status), signal_number) << round;
                EXPECT_TRUE(handled.empty()) << round;
                ++before_start;
                continue;
            }
            ASSERT_TRUE(WIFEXITED(outcome.status)) << round;
            if (WEXITSTATUS(outcome.status) == 0) {
                EXPECT_EQ(handled.size(), original_.size()) << round;
                ++after_end;
                ended_before_its_signal();
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(outcome.status), 128 + signal_number) << round << ": " << outcome.err;
            ++caught;
            if (std::regex_search(outcome.err, while_collecting)) {
                // Caught while the kits were being collected, which is a right answer too.
                EXPECT_TRUE(handled.empty()) << round;
                ++collecting;
                continue;
            }
            std::smatch match;
            ASSERT_TRUE(std::regex_search(outcome.err, match, how_far)) << round << ": " << outcome.err;
            EXPECT_EQ(match[2].str(), std::to_string(kKits + kOtherShapes + kTexts)) << round;
            expect_first(std::stoul(match[1].str()), handled, round);
        }
        std::printf(
            "[ stopped runs ] %s: %d rounds caught (%d while collecting), %d before the handlers, %d after "
            "the end\n",
            strsignal(signal_number), caught, collecting, before_start, after_end);
        EXPECT_EQ(caught, kCaughtRounds) << strsignal(signal_number);
    }
}

// A run stopped by Ctrl-C at a random moment and then run again to its end leaves every
// file with exactly the bytes of one whole run: a kit converts to the same bytes whichever
// run, worker or memory it went through.
TEST_F(StoppedRuns, AStoppedRunAndTheNextOneLeaveExactlyTheBytesOfAWholeRun) {
    std::mt19937 random(1216);
    for (int round = 0; round < kResumedRounds; ++round) {
        restore();
        const std::string name = "resumed round " + std::to_string(round);
        run_and_signal(SIGINT, moment(random));
        const Outcome rest = run_to_end();
        ASSERT_TRUE(WIFEXITED(rest.status) && WEXITSTATUS(rest.status) == 0) << name << ": " << rest.err;
        for (const auto& [relative, converted] : converted_) {
            EXPECT_TRUE(test::read_bytes(uni() / relative) == converted) << name << ": " << relative;
        }
    }
}

TEST_F(StoppedRuns, AfterAKilledRunTheNextRunLeavesNoTemporaryFile) {
    std::mt19937 random(1215);
    int left_behind = 0;
    for (int round = 0; round < kKillRounds; ++round) {
        restore();
        const std::string name = "SIGKILL round " + std::to_string(round);
        run_and_signal(SIGKILL, moment(random));
        handled_files(name);
        left_behind += static_cast<int>(temporary_files().size());
        // As a kill between naming a temporary file and renaming it would leave one.
        const fs::path planted = uni() / "team3" / ".varnick-Kd83Ma";
        test::write_bytes(planted, "half a kit");
        fs::last_write_time(planted, fs::file_time_type::clock::now() - std::chrono::hours(1));

        const Outcome second = run_to_end();
        ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << name << ": " << second.err;
        EXPECT_EQ(temporary_files(), std::vector<std::string>{}) << name;
        EXPECT_NE(second.err.find("leftover temporary file"), std::string::npos) << name << ": " << second.err;
        changed_files(name + ", run again");
    }
    std::printf("[ killed runs ] %d SIGKILL rounds left %d temporary files, all cleared by the next run\n", kKillRounds,
                left_behind);
}

// With --backup, Ctrl-C or a kill at any moment leaves only whole originals in the backup
// folder, and every file the run replaced has its original there; --restore then gives
// back the folder as it was before the run, to the folders' times.
TEST_F(StoppedRuns, WithABackupFolderOnlyWholeOriginalsAreLeftAndEveryReplacedFileHasOne) {
    std::mt19937 random(2012);
    const fs::path backup = *dir_ / "originals";
    for (int signal_number : {SIGINT, SIGKILL}) {
        for (int round = 0; round < kBackupRounds; ++round) {
            const std::string name = std::string(strsignal(signal_number)) + " round " + std::to_string(round);
            restore();
            fs::remove_all(backup);
            const auto before = test::tree_state(uni(), true);
            run_and_signal(signal_number, moment(random), backup);
            std::size_t kept = 0;
            // A kill during start-up may come before the folder is made: nothing kept then.
            if (!fs::exists(backup)) fs::create_directories(backup);
            for (const auto& entry : fs::recursive_directory_iterator(backup)) {
                if (!entry.is_regular_file() || entry.path() == record_path(backup)) continue;
                const fs::path relative = entry.path().lexically_relative(backup);
                ASSERT_TRUE(original_.count(relative)) << name << ": " << relative;
                EXPECT_EQ(test::read_bytes(entry.path()), original_.at(relative)) << name << ": " << relative;
                ++kept;
            }
            for (const auto& [relative, bytes] : original_) {
                if (test::read_bytes(uni() / relative) != bytes) {
                    EXPECT_TRUE(fs::exists(backup / relative))
                        << name << ": replaced without its original: " << relative;
                }
            }
            EXPECT_EQ(test::names_starting_with(backup, "."), std::vector<std::string>{}) << name;
            // A kill before the record was begun leaves nothing changed, and nothing to restore.
            if (fs::exists(record_path(backup))) {
                const Outcome restored = restore_from(backup);
                EXPECT_EQ(restored.status, 0) << name << ": " << restored.err;
            }
            EXPECT_EQ(test::tree_state(uni(), true), before) << name;
            std::printf("[ backup ] %s: %zu whole originals kept, the folder put back\n", name.c_str(), kept);
        }
    }
}

}  // namespace
}  // namespace varnick
