/*
 * Checks the command line of the batch converter from outside: exit code, standard output,
 * standard error and the files left on disk. The tests share a fixture that builds a fresh
 * temporary folder with a template and a small uni folder and works from inside it, so relative
 * names such as "uni" resolve there. Most tests go through run_cli, which works within the test
 * process and hands back an Outcome. The last three start the built program through a shell,
 * because the template beside the executable and the real streams can be seen no other way.
 */
#include "cli/batch_cli.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "cli_outcome.hpp"
#include "kit_factory.hpp"
#include "platform/stop_request.hpp"
#include "run/batch_run.hpp"
#include "run/messages.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;

using test::Outcome;
using test::run_cli;

// Gives a test its own folder, so a run that converts kits in place cannot change what another
// test starts from.
class BatchCli : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_ / "uni");
    }
    test::TempDir dir_;
    // Must stay declared after dir_: members are built in declaration order and this one needs the
    // folder's path. It is also destroyed first, before the folder it refers to.
    test::WorkingFolder here_{dir_.path()};
};

TEST_F(BatchCli, ConvertsTheFolderAndReportsTheEnd) {
    const Outcome o = run_cli({"--model0", "uni/"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kCompletedMessage) + "\n");
    // The sample holds five kits: four are converted and 003 Old Town/small.png, at 256x256, is
    // logged. The text file is counted because --model0 was given; without that option the count
    // is 0.
    EXPECT_EQ(o.err, "varnick-batch: 4 kits converted, 1 logged in log.txt, 1 text file rewritten\n");
    EXPECT_EQ(cv::imread("uni/001 Lions FC/home.png", cv::IMREAD_UNCHANGED).cols, 1024);
    // The search includes the CR LF, so a rewritten line that ended in a bare LF would fail.
    EXPECT_NE(read_bytes("uni/001 Lions FC/config.txt").find("model = 0\r\n"), std::string::npos);
    // The log names the kit by the folder made absolute, without the trailing slash.
    const std::string log = read_bytes("uni/log.txt");
    EXPECT_NE(log.find("'" + fs::current_path().string() + "/uni/003 Old Town/small.png' 256x256"), std::string::npos)
        << log;
}

TEST_F(BatchCli, AFolderWithoutKitsSaysSoUnderTheCompletionText) {
    fs::create_directories("empty/sub");
    test::write_bytes("empty/notes.txt", "model = 28\n");
    const Outcome o = run_cli({"empty"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, std::string(kCompletedMessage) + "\n");
    EXPECT_EQ(o.err, "varnick-batch: No kit textures were found in " + (fs::current_path() / "empty").string() + "\n");
    EXPECT_FALSE(fs::exists("empty/log.txt"));
}

// Runs the same folder twice, first with the terminal flag of run_cli left at its default and then
// set to true, and looks for the progress text in standard error.
TEST_F(BatchCli, ShowsOneLineOfProgressOnlyOnATerminal) {
    const Outcome quiet = run_cli({"uni"});
    EXPECT_EQ(quiet.err.find("Converting"), std::string::npos);
    // The first run converted the kits in place. Without a fresh copy the second run would find
    // them at 1024x512 and log them, and the summary below would no longer read 4 converted and 1
    // logged.
    fs::remove_all("uni");
    factory::make_sample_uni("uni");
    const Outcome shown = run_cli({"uni"}, true);
    EXPECT_EQ(shown.code, 0);
    // A carriage return and the terminal's erase-to-end-of-line code come before the text, so a
    // new progress line overwrites the last one.
    EXPECT_NE(shown.err.find("\r\033[KConverting 1 of 5: "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("Converting 5 of 5: "), std::string::npos) << shown.err;
    // Every team has a home.png: the line names the kit from the uni folder down.
    EXPECT_NE(shown.err.find(": 001 Lions FC/home.png"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find(fs::current_path().string()), std::string::npos) << shown.err;
    // Cleared at the end, before the one summary line.
    const std::size_t cleared = shown.err.rfind("\r\033[K");
    // The clearing sequence is four characters long (CR, ESC, [ and K), so cleared + 4 is where
    // the summary begins. Comparing the whole rest proves that nothing follows it.
    EXPECT_EQ(shown.err.substr(cleared + 4),
              "varnick-batch: 4 kits converted, 1 logged in log.txt, 0 text files rewritten\n");
}

TEST_F(BatchCli, RefusesBadUsageAndMissingThingsWithExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: varnick-batch", ""},
        {{"-h"}, 0, "Usage: varnick-batch", ""},
        {{"--version"}, 0, "varnick-batch 1.0.0\n", ""},
        {{}, 2, "", "varnick-batch: give the uni folder to convert\nTry 'varnick-batch --help' for more.\n"},
        {{"uni", "other"}, 2, "", "varnick-batch: too many arguments"},
        {{"--model", "uni"}, 2, "", "unknown option '--model'"},
        {{"--template"}, 2, "", "varnick-batch: --template needs a path"},
        {{"uni", "--backup"}, 2, "", "varnick-batch: --backup needs a path"},
        {{"missing"}, 2, "", "varnick-batch: Folder not found: missing\n"},
        {{"uni/001 Lions FC/home.png"}, 2, "", "varnick-batch: 'uni/001 Lions FC/home.png' is not a folder\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_cli(c.args);
        EXPECT_EQ(o.code, c.code) << o.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test, while
        // the error text below may stand anywhere.
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        // A usage error is one line and where the help is, never the whole help.
        if (c.code == 2) {
            EXPECT_EQ(o.err.find("Usage:"), std::string::npos) << o.err;
        }
    }
}

// In a working folder that was removed, a folder named relative to it is refused with a
// line that says why, and nothing is touched; named by its full path it works.
TEST_F(BatchCli, AWorkingFolderThatWasRemovedIsSaidSo) {
    const auto before = test::tree_state("uni");
    // Taken while the working folder still exists. The second case needs a full path to uni, so
    // that 'orig' is the one name that cannot be resolved.
    const std::string uni = (dir_.path() / "uni").string();
    fs::create_directory("gone");
    // The order matters: the process enters the folder first and it is removed afterwards. Linux
    // allows that for an empty folder, and asking for the working folder then fails with "No such
    // file or directory".
    test::WorkingFolder gone(dir_.path() / "gone");
    fs::remove(dir_.path() / "gone");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--restore", "orig"},
                                                 std::vector<std::string>{"--backup", "orig", uni}}) {
        const Outcome o = run_cli(args);
        EXPECT_EQ(o.code, 2) << args.front();
        EXPECT_EQ(o.err, "varnick-batch: cannot tell where 'orig' is: the working folder cannot be read (No such "
                         "file or directory; was it removed?); name the folder by its full path\n");
    }
    EXPECT_EQ(test::tree_state(dir_.path() / "uni"), before);
}

TEST_F(BatchCli, WithoutATemplateTouchesNothingAndSaysWhereItLooked) {
    fs::remove(kTemplateName);
    const std::string before = read_bytes("uni/001 Lions FC/home.png");
    const Outcome o = run_cli({"uni"});
    EXPECT_EQ(o.code, 2);
    // The working folder, then where an installed program keeps it, then beside the program.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(o.err, "Template not found!\nvarnick-batch: looked for " + (fs::current_path() / kTemplateName).string() +
                         ", " + (program.parent_path() / "share/varnick" / kTemplateName).string() + " and " +
                         (program / kTemplateName).string() + "\n");
    EXPECT_EQ(read_bytes("uni/001 Lions FC/home.png"), before);
    EXPECT_FALSE(fs::exists("uni/log.txt"));
}

TEST_F(BatchCli, TakesTheTemplateFromAnotherPlaceWhenTold) {
    fs::create_directory("templates");
    fs::rename(kTemplateName, fs::path("templates") / "mine.png");
    const Outcome o = run_cli({"--template", "templates/mine.png", "uni"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(cv::imread("uni/001 Lions FC/home.png", cv::IMREAD_UNCHANGED).cols, 1024);
}

TEST_F(BatchCli, AFailureNamesTheFileAndSaysHowFarTheRunGotWithExitCodeOne) {
    fs::remove_all("uni");
    // Comes before create_directory, which makes a single level and needs uni to exist again.
    // a.png is handled before z/broken.png, hence "1 of 2" in the message.
    factory::write_png("uni/a.png", factory::make_kit(1));
    fs::create_directory("uni/z");
    test::write_bytes("uni/z/broken.png", "");
    const Outcome o = run_cli({"uni"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "varnick-batch: '" + fs::current_path().string() +
                  "/uni/z/broken.png' is empty\n"
                  "varnick-batch: Stopped after 1 of 2 files: the files before this one are converted, the files "
                  "after it are untouched. Move or mend this file and run again; the kits converted already are "
                  "then logged as 1024x512 and left alone.\n");
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Folders get a marker instead of bytes, so an added or removed empty folder also makes
        // two snapshots differ.
        files[e.path().string()] = e.is_regular_file() ? read_bytes(e.path()) : "<folder>";
    }
    return files;
}

TEST_F(BatchCli, ADryRunListsEveryFileWithItsVerdictAndTouchesNothing) {
    factory::write_png("uni/004 Grey/grey.png", cv::Mat(512, 512, CV_8UC1, cv::Scalar::all(3)));
    test::write_bytes("uni/005 Last/z/broken.png", "not an image");
    const auto before = snapshot("uni");
    const Outcome o = run_cli({"--dry-run", "--model0", "uni"});
    // A dry run ends with 1 when the real run would stop at a broken file, although nothing was
    // changed.
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(snapshot("uni"), before);
    for (const char* line :
         {"001 Lions FC/home.png: convert\n", "003 Old Town/small.png: log in log.txt: 256x256, 4 channels\n",
          "004 Grey/grey.png: log in log.txt: 512x512, 1 channel\n", "001 Lions FC/config.txt: rewrite the text file\n",
          "005 Last/z/broken.png: stop here: '"}) {
        EXPECT_NE(o.out.find(line), std::string::npos) << line << " in\n" << o.out;
    }
    EXPECT_NE(o.out.find("Dry run: nothing was changed. A run would stop at this file.\n"), std::string::npos) << o.out;

    fs::remove("uni/005 Last/z/broken.png");
    const Outcome dry = run_cli({"--dry-run", "uni"});
    EXPECT_EQ(dry.code, 0);
    // The two logged kits are small.png and the grey one added above. No text file counts, as
    // --model0 is not given this time.
    EXPECT_EQ(dry.err,
              "varnick-batch: a run would end with: 4 kits converted, 2 logged in log.txt, 0 text files rewritten\n");
    // The real run must come after the dry one, since it changes the folder. Matching counts show
    // that the forecast was right.
    EXPECT_EQ(run_cli({"uni"}).err, "varnick-batch: 4 kits converted, 2 logged in log.txt, 0 text files rewritten\n");
}

TEST_F(BatchCli, AStopFromOutsideSaysHowFarTheRunGotWithTheSignalsExitCode) {
    struct Case {
        platform::StopReason reason;
        int code;
        const char* named;
    };
    // The codes are 128 plus the signal number: SIGINT is 2, SIGTERM 15 and SIGHUP 1.
    for (const Case& c : {Case{platform::StopReason::interrupt, 130, "Ctrl-C"},
                          Case{platform::StopReason::terminate, 143, "a kill (SIGTERM)"},
                          Case{platform::StopReason::hangup, 129, "a closed terminal (SIGHUP)"}}) {
        // Asked for before the run: it ends while the files are still being collected.
        platform::request_stop(c.reason);
        const Outcome o = run_cli({"--model0", "uni"});
        const Outcome dry = run_cli({"--dry-run", "uni"});
        // The request stays set across both runs above and has to be withdrawn here, or it would
        // also stop later runs in this process.
        platform::clear_stop_request();
        EXPECT_EQ(o.code, c.code) << c.named;
        EXPECT_EQ(o.out, "") << c.named;
        EXPECT_EQ(o.err, std::string("varnick-batch: Interrupted while looking for kits (") + c.named +
                             "): no file was changed.\n");
        EXPECT_EQ(dry.code, c.code) << c.named;
        // The dry run reports the interruption on standard output, whereas the real run leaves
        // that empty and writes to standard error.
        EXPECT_EQ(dry.out, "Dry run: nothing was changed. Interrupted while looking for kits.\n") << c.named;
    }
    EXPECT_FALSE(fs::exists("uni/log.txt"));
}

TEST_F(BatchCli, TheProgramItselfKeepsTheContract) {
    test::write_bytes("uni/broken.png", "not an image");
    const auto shell = test::run_shell;
    std::string output;
    // Standard error is merged into the captured output to see the file named. The single quotes
    // keep a program path with spaces in one piece.
    EXPECT_EQ(shell(std::string("'") + VARNICK_BATCH_EXE + "' uni 2>&1", output), 1);
    EXPECT_NE(output.find("broken.png"), std::string::npos) << output;
    fs::remove("uni/broken.png");
    output.clear();
    // With standard error dropped, the output must be the completion text alone. Kits converted
    // before the first run stopped do no harm: they are logged, and the exit code is still 0.
    EXPECT_EQ(shell(std::string("'") + VARNICK_BATCH_EXE + "' uni 2>/dev/null", output), 0);
    EXPECT_EQ(output, std::string(kCompletedMessage) + "\n");
}

// The program from a folder without a template takes the one beside it (as in the
// Windows zip and a build tree); a template in the working folder always wins.
// Rows 104-162 of columns 575-678 of a converted kit show the template's own pixels.
const cv::Rect kUncovered(575, 104, 103, 58);

// Ends in a space so that arguments can be appended directly.
std::string real_program() { return std::string("'") + VARNICK_BATCH_EXE + "' "; }

TEST_F(BatchCli, WithoutATemplateHereTheProgramTakesTheOneBesideIt) {
    const fs::path beside = fs::path(VARNICK_BATCH_EXE).parent_path() / kTemplateName;
    ASSERT_TRUE(fs::exists(beside)) << "the build puts the template beside the program";
    fs::remove(kTemplateName);
    // std::system returns the shell's wait status, which is 0 only when the program exited with 0.
    ASSERT_EQ(std::system((real_program() + "uni >/dev/null 2>&1").c_str()), 0);
    const cv::Mat installed = cv::imread(beside.string(), cv::IMREAD_UNCHANGED);
    const cv::Mat kit = cv::imread("uni/001 Lions FC/home.png", cv::IMREAD_UNCHANGED);
    // NORM_INF is the largest difference in any channel of any pixel, so 0.0 means the two areas
    // are identical. The rectangle is 103 wide and 58 high, which makes its last column 677 and
    // its last row 161.
    EXPECT_EQ(cv::norm(kit(kUncovered), installed(kUncovered), cv::NORM_INF), 0.0);
}

TEST_F(BatchCli, ATemplateHereWinsOverTheOneBesideTheProgram) {
    // cv::Mat takes rows before columns, so this is a 1024x512 image. The flat colour is in BGRA
    // order and fully opaque.
    cv::Mat mine(512, 1024, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    factory::write_png(kTemplateName, mine);
    ASSERT_EQ(std::system((real_program() + "uni >/dev/null 2>&1").c_str()), 0);
    const cv::Mat here = cv::imread("uni/001 Lions FC/home.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(cv::norm(here(kUncovered), mine(kUncovered), cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace varnick
