/*
 * Checks the batch command's exit codes and the exact split of its text between standard output
 * and standard error. Most tests call cli::run in this process through run_cli, which catches both
 * streams in strings; the last starts the built program through a shell. The fixture gives each
 * test its own folder with a template and a sample uni tree and works inside it, so the relative
 * paths in the arguments and in the checks mean the same place.
 */
#include "cli/batch_cli.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "kit_conversion/batch_run.hpp"
#include "kit_factory.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;

struct Outcome {
    int code;
    std::string out, err;
};

// The terminal flag is passed in rather than detected, so progress output can be tested without a
// real terminal. It is off unless a test asks for it.
Outcome run_cli(const std::vector<std::string>& args, bool terminal = false) {
    std::ostringstream out, err;
    int code = cli::run(args, out, err, terminal);
    return {code, out.str(), err.str()};
}

class BatchCli : public ::testing::Test {
protected:
    // The fixture's members are built before this runs, so the folder already exists. A test that
    // needs the template or a kit missing or broken changes that itself afterwards.
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_ / "uni");
    }
    test::TempDir dir_;
    // Declared after dir_ because it is built from dir_'s path; members are destroyed in reverse
    // order, so it also goes first.
    test::WorkingFolder here_{dir_.path()};
};

TEST_F(BatchCli, ConvertsTheFolderAndReportsTheEnd) {
    const Outcome o = run_cli({"--model0", "uni/"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kCompletedMessage) + "\n");
    EXPECT_EQ(o.err, "");
    // Read back from disk: a converted kit is 1024 pixels wide. The trailing slash in "uni/" must
    // make no difference to the result.
    EXPECT_EQ(cv::imread("uni/001 Lions FC/home.png", cv::IMREAD_UNCHANGED).cols, 1024);
    EXPECT_NE(read_bytes("uni/001 Lions FC/config.txt").find("model = 0\r\n"), std::string::npos);
    // The log names the kit by the folder made absolute, without the trailing slash.
    const std::string log = read_bytes("uni/log.txt");
    EXPECT_NE(log.find("'" + fs::current_path().string() + "/uni/003 Old Town/small.png' 256x256"), std::string::npos)
        << log;
}

TEST_F(BatchCli, ShowsOneLineOfProgressOnlyOnATerminal) {
    const Outcome quiet = run_cli({"uni"});
    EXPECT_EQ(quiet.err, "");
    // The first run has converted these kits, so the tree is built anew and both runs start from
    // the same files.
    fs::remove_all("uni");
    factory::make_sample_uni("uni");
    const Outcome shown = run_cli({"uni"}, true);
    EXPECT_EQ(shown.code, 0);
    // The carriage return goes back to the first column and ESC [ K clears to the end of the line,
    // so each message overwrites the last. The sample tree holds five kits; config.txt is not
    // counted without --model0.
    EXPECT_NE(shown.err.find("\r\033[KConverting 1 of 5: "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("Converting 5 of 5: "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");  // cleared at the end
    EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), 0);
}

TEST_F(BatchCli, RefusesBadUsageAndMissingThingsWithExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;
        const char* err;
    };
    // Help that was asked for goes to standard output with code 0, while the same usage text after
    // a mistake goes to standard error with code 2. The last row names a path that exists but is a
    // file, which is reported like a missing folder.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: varnick-batch", ""},
        {{}, 2, "", "Usage: varnick-batch"},
        {{"uni", "other"}, 2, "", "Usage: varnick-batch"},
        {{"--model", "uni"}, 2, "", "unknown option '--model'"},
        {{"missing"}, 2, "", "Folder not found: missing\n"},
        {{"uni/001 Lions FC/home.png"}, 2, "", "Folder not found:"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_cli(c.args);
        EXPECT_EQ(o.code, c.code) << o.err;
        // rfind with position 0 can match only at the start, so this is a "starts with" test; an
        // empty expected text puts no demand on the stream.
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

TEST_F(BatchCli, WithoutATemplateTouchesNothing) {
    fs::remove(kTemplateName);
    const std::string before = read_bytes("uni/001 Lions FC/home.png");
    const Outcome o = run_cli({"uni"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "Template not found!\n");
    // Bytes are compared, not pixels, so even writing the same picture again with another encoding
    // would show.
    EXPECT_EQ(read_bytes("uni/001 Lions FC/home.png"), before);
    EXPECT_FALSE(fs::exists("uni/log.txt"));
}

TEST_F(BatchCli, AFailureIsOneLineNamingTheFileWithExitCodeOne) {
    test::write_bytes("uni/broken.png", "not an image");
    const Outcome o = run_cli({"uni"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(fs::current_path().string() + "/uni/broken.png"), std::string::npos) << o.err;
    // One newline in total means one line, so no usage text or second message follows the error.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

TEST_F(BatchCli, TheProgramItselfKeepsTheContract) {
    test::write_bytes("uni/broken.png", "not an image");
    auto shell = [](const std::string& command, std::string& output) {
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // The output is read to its end before pclose, which waits for the command; its wait
        // status has to be unpacked to give the exit code.
        return WEXITSTATUS(pclose(pipe));
    };
    std::string output;
    EXPECT_EQ(shell(std::string("'") + VARNICK_BATCH_EXE + "' uni 2>&1", output), 1);
    EXPECT_NE(output.find("broken.png"), std::string::npos) << output;
    fs::remove("uni/broken.png");
    // shell appends to the string, so the first run's text must go before the exact comparison
    // below.
    output.clear();
    EXPECT_EQ(shell(std::string("'") + VARNICK_BATCH_EXE + "' uni 2>&1", output), 0);
    // Standard error is merged in by 2>&1, so equality also shows that no progress is written when
    // the output is a pipe.
    EXPECT_EQ(output, std::string(kCompletedMessage) + "\n");
}

}  // namespace
}  // namespace varnick
