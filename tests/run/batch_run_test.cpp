/*
 * Runs batch conversions over small folders made on the spot and checks what they leave behind:
 * pictures, text files, log.txt and the returned BatchResult. A test fills the uni folder, calls
 * run_batch, mostly through run(), and reads the files back from disk. A Recorder passed as
 * observer notes the order in which files were begun, and can end a run through its answer to
 * cancel_requested. The template is asked for by its bare name, so the working folder must be the
 * temporary one before a run starts. Tests whose files have no fixed listing order take it from
 * the Recorder or from a listing made beforehand.
 */
#include "run/batch_run.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <regex>

#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"
#include "platform/files.hpp"
#include "platform/stop_request.hpp"
#include "run/collection.hpp"
#include "run/messages.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// IMREAD_UNCHANGED keeps the file's own depth and channels, so a check of type() sees what was
// written and not a conversion to 8-bit BGR. A file that cannot be read gives an empty image with
// 0 columns.
cv::Mat decoded(const fs::path& file) { return cv::imread(file.string(), cv::IMREAD_UNCHANGED); }

// Counts a line only once its "\r\n" is there: "a\r\nb" gives just "a", and a line ended by a bare
// "\n" is not split off. A missing file gives no lines, the same as an empty one.
std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    if (!fs::exists(file)) return lines;
    std::string text = read_bytes(file);
    // For "ab\r\ncd\r\n" the ends found are 2 and 6, with start moving 0, 4, 8; the search from 8
    // finds nothing and ends the loop.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// "[logfile <timestamp>] <rest>" -> "<rest>", checking the timestamp's form on the way.
std::string without_timestamp(const std::string& line) {
    // Group 1 is the optional fraction of exactly six digits, group 2 the rest of the line. The
    // pattern is static, so it is compiled once.
    static const std::regex form(R"(\[logfile \d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?\] (.*))");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    // Without a match m is empty; the whole line is then returned, so the caller's comparison
    // still has something to show.
    return m.size() > 2 ? m[2].str() : line;
}

// Notes each file as it is begun. With cancel_after set to n, it asks for a cancel once n files
// have begun.
class Recorder : public BatchObserver {
public:
    void starting(std::size_t, const fs::path& file) override { files.push_back(file); }
    // Zero means never cancel. With any other value the answer stays false while no file has
    // begun, so the collection runs to its end and the cancel falls between files.
    bool cancel_requested() override { return cancel_after && files.size() >= cancel_after; }
    std::vector<fs::path> files;
    std::size_t cancel_after = 0;
};

// The order of the members matters: here_ and uni_ are built from dir_, and log_ from uni_.
// Destruction runs backwards, so here_ is gone before dir_ is.
class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        fs::create_directory(uni_);
    }
    BatchResult run(bool model0 = false, BatchObserver* observer = nullptr, const char* code_page = "UTF-8") {
        // The braces fill BatchRequest by position, so a change in the order of its fields must be
        // followed here and in the other requests written this way.
        BatchRequest request{uni_, model0, kTemplateName, platform::CodePage(code_page), {}, false, {}};
        return run_batch(request, observer);
    }
    void write_kit(const fs::path& file, unsigned seed = 1) { factory::write_png(file, factory::make_kit(seed)); }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    fs::path uni_ = dir_ / "uni";
    fs::path log_ = uni_ / "log.txt";
};

// One run over the three outcomes together: four kits converted, one picture logged, one text file
// rewritten, hence 6 files handled.
TEST_F(BatchRun, ConvertsKitsRewritesModelLinesAndLogsOtherShapes) {
    // Several kits, so that memory reused from kit to kit must not carry anything over.
    for (unsigned seed = 1; seed <= 4; ++seed) write_kit(uni_ / "team" / ("kit" + std::to_string(seed) + ".png"), seed);
    // cv::Mat takes rows first, so this picture is 128 wide and 256 high; the log line below must
    // read 128x256.
    factory::write_png(uni_ / "team/small.png", cv::Mat(256, 128, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    write_bytes(uni_ / "team/config.txt", "model = 28\n");

    const BatchResult result = run(true);
    ASSERT_EQ(result.status, BatchStatus::completed) << result.error;
    EXPECT_EQ(result.handled, 6u);

    for (unsigned seed = 1; seed <= 4; ++seed) {
        const cv::Mat out = decoded(uni_ / "team" / ("kit" + std::to_string(seed) + ".png"));
        ASSERT_EQ(out.type(), CV_8UC4);
        // The expected sheet starts from a fresh template for each seed, so pieces of one kit
        // cannot hide a fault in the next. A largest difference of 0 means that no channel of any
        // pixel differs.
        cv::Mat expected = factory::make_template();
        paste_pieces(factory::make_kit(seed), expected);
        EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0) << "kit " << seed;
    }

    // The line end changes along with the value: "\n" goes in, "\r\n" comes out.
    EXPECT_EQ(read_bytes(uni_ / "team/config.txt"), "model = 0\r\n");
    const auto lines = lines_of(log_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(without_timestamp(lines[0]), "the size of '" + (uni_ / "team/small.png").string() +
                                               "' 128x256 is not supported or your image is not indexed, if the "
                                               "next value is 4 then your image is indexed VALUE=4");
    // No dot file may remain beside the kits; the run's temporary files have names of that kind.
    EXPECT_TRUE(test::names_starting_with(uni_ / "team", ".").empty());
}

// A converted kit is 1024x512 and so no longer has the 512x512 shape a run accepts. That is why
// the second run logs both files instead of pasting them again.
TEST_F(BatchRun, ASecondRunLogsEveryConvertedKitAndChangesNothing) {
    write_kit(uni_ / "a.png", 1);
    write_kit(uni_ / "b/c.png", 2);
    write_bytes(uni_ / "k.txt", "model = 28\n");
    ASSERT_EQ(run(false).status, BatchStatus::completed);
    EXPECT_EQ(read_bytes(uni_ / "k.txt"), "model = 28\n");  // box cleared: text untouched
    EXPECT_FALSE(fs::exists(log_));

    const std::string a = read_bytes(uni_ / "a.png"), c = read_bytes(uni_ / "b/c.png");
    ASSERT_EQ(run(false).status, BatchStatus::completed);
    EXPECT_EQ(read_bytes(uni_ / "a.png"), a);
    EXPECT_EQ(read_bytes(uni_ / "b/c.png"), c);
    const auto lines = lines_of(log_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("/uni/a.png' 1024x512 is not"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("/uni/b/c.png' 1024x512 is not"), std::string::npos) << lines[1];
}

TEST_F(BatchRun, LogsEveryUnsupportedShapeColumnsFirstAndGoesOn) {
    // rows and cols are in cv::Mat's order, while size is the text expected in the log, columns
    // first; value is the channel count.
    struct Shape {
        const char* name;
        int rows, cols, type;
        const char* size;
        const char* value;
    };
    const Shape shapes[] = {
        {"tall.png", 600, 512, CV_8UC4, "512x600", "4"},       {"wide.png", 512, 1024, CV_8UC4, "1024x512", "4"},
        {"rgb.png", 512, 512, CV_8UC3, "512x512", "3"},        {"grey.png", 512, 512, CV_8UC1, "512x512", "1"},
        {"grey_small.png", 200, 300, CV_8UC1, "300x200", "1"},
    };
    std::map<std::string, std::string> before;
    for (const Shape& s : shapes) {
        factory::write_png(uni_ / s.name, cv::Mat(s.rows, s.cols, s.type, cv::Scalar::all(99)));
        before[s.name] = read_bytes(uni_ / s.name);
    }
    Recorder recorder;
    ASSERT_EQ(run(false, &recorder).status, BatchStatus::completed);

    const auto lines = lines_of(log_);
    // Log lines are matched to files by position, so the counts must agree before files[i] is used
    // below.
    ASSERT_EQ(lines.size(), recorder.files.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string name = recorder.files[i].filename().string();
        // The table is searched by name because the folder may be listed in another order than the
        // table's. The result is dereferenced unchecked: a file put in uni_ needs its row in
        // shapes.
        const Shape& s =
            *std::find_if(std::begin(shapes), std::end(shapes), [&](const Shape& x) { return name == x.name; });
        EXPECT_NE(lines[i].find("/uni/" + name + "' " + s.size + " is not"), std::string::npos) << lines[i];
        // The last 7 characters are "VALUE=" and one digit.
        EXPECT_EQ(lines[i].substr(lines[i].size() - 7), std::string("VALUE=") + s.value) << lines[i];
        EXPECT_EQ(read_bytes(uni_ / name), before[name]);
    }
}

TEST_F(BatchRun, AFailureEndsTheRunAtThatFileAndLeavesLaterFilesUntouched) {
    for (const char* name : {"k1.png", "k2.png", "k3.png", "k4.png", "k5.png"}) write_kit(uni_ / name);
    const auto order = test::listing_order(uni_);
    // The damage goes to the third file in listing order, whatever its name, so exactly two kits
    // come before it and handled must be 2.
    write_bytes(uni_ / order[2], "this is no image");
    std::map<std::string, std::string> before;
    for (const auto& name : order) before[name] = read_bytes(uni_ / name);

    const BatchResult result = run();
    EXPECT_EQ(result.status, BatchStatus::failed);
    EXPECT_EQ(result.handled, 2u);
    EXPECT_EQ(result.failed_file, uni_ / order[2]);
    EXPECT_NE(result.error.find((uni_ / order[2]).string()), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    EXPECT_EQ(decoded(uni_ / order[0]).cols, 1024);
    EXPECT_EQ(decoded(uni_ / order[1]).cols, 1024);
    // Starts at 2, so the broken file itself must also keep its bytes.
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(read_bytes(uni_ / order[i]), before[order[i]]) << order[i];
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(BatchRun, FilesThatCannotBeConvertedEndTheRunWithTheirCause) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* cause;
    };
    // KIT.TXT holds a proper model line and the run has model0 on, yet it must fail as "no image":
    // the capital suffix is collected but not treated as text.
    const Case cases[] = {
        {"KIT.TXT", [](const fs::path& p) { write_bytes(p, "model = 28\n"); }, "no image"},
        {"empty.png", [](const fs::path& p) { write_bytes(p, ""); }, "' is empty"},
        {"folder.png", [](const fs::path& p) { fs::create_directories(p); }, "Is a directory"},
        {"damaged.png",
         [](const fs::path& p) {
             factory::write_png(p, factory::make_kit(1));
             // The cut leaves the PNG signature and size header whole, so the shape still looks
             // right and the failure comes when the pixels are decoded.
             fs::resize_file(p, 2000);
         },
         "decode"},
    };
    for (const Case& c : cases) {
        // Each case needs the folder to itself, or an earlier bad file could end the run first.
        // The make functions therefore have to create uni_ again.
        fs::remove_all(uni_);
        c.make(uni_ / c.name);
        const BatchResult result = run(true);
        EXPECT_EQ(result.status, BatchStatus::failed) << c.name;
        EXPECT_NE(result.error.find(c.name), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.cause), std::string::npos) << result.error;
    }
}

TEST_F(BatchRun, ChecksFolderThenTemplateAndTouchesNothing) {
    write_kit(uni_ / "a.png");
    const std::string before = read_bytes(uni_ / "a.png");
    fs::remove(dir_ / kTemplateName);
    // Its folder_selected is left empty, which is what gives no_folder; a folder that is named but
    // does not exist is another case and completes.
    BatchRequest request;
    EXPECT_EQ(run_batch(request).status, BatchStatus::no_folder);  // wins over the missing template
    EXPECT_EQ(run().status, BatchStatus::no_template);
    // A folder bearing the template's name does not count as a template.
    fs::create_directory(dir_ / kTemplateName);
    EXPECT_EQ(run().status, BatchStatus::no_template);
    EXPECT_EQ(read_bytes(uni_ / "a.png"), before);
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(BatchRun, AnUnusableTemplateEndsTheRunAtTheFirstAcceptedKit) {
    factory::write_png(uni_ / "small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(1)));
    write_kit(uni_ / "sub/kit.png");
    // Three channels instead of four make the template unusable. small.png is handled before that
    // matters, as it is only logged, so handled is 1 when the kit in sub fails.
    factory::write_png(dir_ / kTemplateName, cv::Mat(512, 1024, CV_8UC3, cv::Scalar::all(1)));
    const std::string before = read_bytes(uni_ / "sub/kit.png");
    const BatchResult result = run();
    EXPECT_EQ(result.status, BatchStatus::failed);
    EXPECT_EQ(result.handled, 1u);
    EXPECT_NE(result.error.find("template"), std::string::npos) << result.error;
    EXPECT_EQ(read_bytes(uni_ / "sub/kit.png"), before);
}

TEST_F(BatchRun, AnOldLogIsRewrittenUnchangedAndANewOneIsNotCollected) {
    factory::write_png(uni_ / "small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(1)));
    ASSERT_EQ(run(true).status, BatchStatus::completed);  // creates the log, does not collect it
    ASSERT_EQ(lines_of(log_).size(), 1u);
    const std::string first = read_bytes(log_);

    Recorder recorder;
    ASSERT_EQ(run(true, &recorder).status, BatchStatus::completed);
    // With model0 on, text files are collected, so the log left by the first run is now one of
    // them, after small.png.
    ASSERT_EQ(recorder.files.size(), 2u);
    EXPECT_EQ(recorder.files[1], log_);
    const auto lines = lines_of(log_);
    ASSERT_EQ(lines.size(), 2u);
    // The new line may only be appended: the rewrite of log.txt must leave the earlier bytes as
    // they were.
    EXPECT_EQ(read_bytes(log_).substr(0, first.size()), first);
}

TEST_F(BatchRun, SixteenBitKitsAreConvertedToEightBits) {
    // 65535 is 257 * 255, so a 16-bit value of 257 * 40 comes down to exactly 40, with no rounding
    // to allow for.
    factory::write_png(uni_ / "deep.png", cv::Mat(512, 512, CV_16UC4, cv::Scalar(257 * 40, 257 * 50, 257 * 60, 65535)));
    ASSERT_EQ(run().status, BatchStatus::completed);
    const cv::Mat out = decoded(uni_ / "deep.png");
    ASSERT_EQ(out.type(), CV_8UC4);
    EXPECT_EQ(out.at<cv::Vec4b>(300, 300), cv::Vec4b(40, 50, 60, 255));
}

TEST_F(BatchRun, APathTheCodePageCannotHoldEndsTheRunAfterOpeningTheLog) {
    // The byte FF never occurs in UTF-8, so the path cannot be written to the log. The picture's
    // shape is what makes the run want to log it.
    factory::write_png(uni_ / "bad\xFFname.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(1)));
    const BatchResult result = run(false, nullptr, "UTF-8");
    EXPECT_EQ(result.status, BatchStatus::failed);
    EXPECT_TRUE(fs::exists(log_));
    EXPECT_EQ(read_bytes(log_), "");
}

TEST_F(BatchRun, EmptyOrVanishedFolderCompletesWithNothingHandled) {
    EXPECT_EQ(run().status, BatchStatus::completed);
    fs::remove(uni_);
    const BatchResult result = run();
    EXPECT_EQ(result.status, BatchStatus::completed);
    EXPECT_EQ(result.total, 0u);
}

TEST_F(BatchRun, CancelStopsBetweenFiles) {
    for (const char* name : {"a.png", "b.png", "c.png"}) write_kit(uni_ / name);
    Recorder recorder;
    // The cancel is asked for once the first file has begun; that file is finished, and total
    // still counts the 3 collected.
    recorder.cancel_after = 1;
    const BatchResult result = run(false, &recorder);
    EXPECT_EQ(result.status, BatchStatus::cancelled);
    EXPECT_EQ(result.handled, 1u);
    EXPECT_EQ(result.total, 3u);
}

// A cancel (or a stop from outside) while a large tree is walked ends the walk at the next
// folder: nothing is handed on, and the run says it ended while looking for kits.
TEST_F(BatchRun, ACancelWhileCollectingEndsTheWalkAtTheNextFolder) {
    for (int team = 0; team < 20; ++team) write_kit(uni_ / ("team " + std::to_string(team)) / "kit.png");
    class CancelOnThirdAsk : public Recorder {
    public:
        // Counts the questions instead of the files, since no file has begun while folders are
        // still being walked.
        bool cancel_requested() override { return ++asked >= 3; }
        int asked = 0;
    } recorder;
    const BatchResult result = run(false, &recorder);
    EXPECT_EQ(result.status, BatchStatus::cancelled);
    EXPECT_TRUE(result.while_collecting);
    EXPECT_EQ(result.handled, 0u);
    EXPECT_TRUE(recorder.files.empty());
    // Asked before the uni folder and two team folders were listed; then once more after
    // the walk. The other 18 team folders were never listed.
    EXPECT_EQ(recorder.asked, 4);
    for (int team = 0; team < 20; ++team) {
        EXPECT_EQ(decoded(uni_ / ("team " + std::to_string(team)) / "kit.png").cols, 512);
    }
    EXPECT_EQ(interrupted_advice(result, "Ctrl-C"),
              "Interrupted while looking for kits (Ctrl-C): no file was changed.");
}

// Ctrl-C, a kill or a logout during a run: the file in hand is finished, no later one is
// begun, as on Cancel.
TEST_F(BatchRun, AStopAskedForFromOutsideEndsTheRunAfterTheFileInHand) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) write_kit(uni_ / name);
    // Taken before the run, with the patterns that go with model0 off, so that it matches the
    // order the run will follow.
    const std::vector<fs::path> order = getFilenames(uni_, kit_patterns(false));
    class StopAtSecond : public Recorder {
        void starting(std::size_t index, const fs::path& file) override {
            Recorder::starting(index, file);
            // index counts from 0, so the stop is requested as the second file begins, and that
            // file must still be converted.
            if (index == 1) platform::request_stop(platform::StopReason::interrupt);
        }
    } recorder;
    const BatchResult result = run(false, &recorder);
    // The request is not tied to this run; left standing, it would also end the runs of later
    // tests.
    platform::clear_stop_request();
    EXPECT_EQ(result.status, BatchStatus::cancelled);
    EXPECT_EQ(result.handled, 2u);
    EXPECT_EQ(result.converted, 2u);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(decoded(order[i]).cols, i < 2 ? 1024 : 512) << order[i];
    }
    EXPECT_EQ(interrupted_advice(result, "Ctrl-C").rfind("Interrupted after 2 of 4 files (Ctrl-C): ", 0), 0u);
}

// Temporary files that a killed run left in the folders a run lists are removed and
// counted; a dry run, hidden folders and anything not of the exact form stay.
TEST_F(BatchRun, LeftoversOfAKilledRunAreRemovedFromTheFoldersItLists) {
    write_kit(uni_ / "a/b/kit.png");
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const std::vector<fs::path> leftovers = {uni_ / ".varnick-Ab12Cd", uni_ / "a/b/.varnick-x0X0x0"};
    // Three reasons to stay: a hidden folder is not listed, "notmine" has seven characters where
    // the form has six, and a fifth level below uni_ is too deep to be listed.
    const std::vector<fs::path> kept = {uni_ / ".hidden/.varnick-Ab12Cd", uni_ / "a/b/.varnick-notmine",
                                        uni_ / "1/2/3/4/5/.varnick-Ab12Cd"};
    for (const fs::path& file : leftovers) write_bytes(file, "half a kit");
    for (const fs::path& file : kept) write_bytes(file, "half a kit");
    for (const fs::path& file : leftovers) fs::last_write_time(file, an_hour_ago);
    // These get the same age as the leftovers, so age cannot be the reason they stay. The times
    // are set after the writing, which would reset them.
    for (const fs::path& file : kept) fs::last_write_time(file, an_hour_ago);

    BatchRequest dry{uni_, false, kTemplateName, platform::CodePage("UTF-8"), {}, false, {}};
    dry.dry_run = true;
    EXPECT_EQ(run_batch(dry).leftovers_removed, 0u);
    for (const fs::path& file : leftovers) EXPECT_TRUE(fs::exists(file)) << file;

    const BatchResult result = run();
    EXPECT_EQ(result.status, BatchStatus::completed);
    EXPECT_EQ(result.leftovers_removed, 2u);
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(run_summary(result, uni_),
              "1 kit converted, 0 logged in log.txt, 0 text files rewritten; 2 leftover temporary files of an "
              "interrupted run removed");
}

// A decoded image of another shape that is not a PNG (no header shortcut) is logged with
// its columns before its rows.
TEST(RunLog, ABmpOfAnotherShapeNamedPngIsLoggedColumnsFirst) {
    test::TempDir dir;
    test::WorkingFolder here(dir.path());
    factory::write_png(dir / kTemplateName, factory::make_template());
    std::vector<unsigned char> bmp;
    // 200 rows by 300 columns, so the log must say 300x200. The bytes are encoded in memory and
    // then stored under a .png name, as the content and not the suffix must decide how they are
    // read.
    ASSERT_TRUE(cv::imencode(".bmp", cv::Mat(200, 300, CV_8UC3, cv::Scalar(1, 2, 3)), bmp));
    test::write_bytes(dir / "uni" / "wide.png", std::string(bmp.begin(), bmp.end()));
    BatchRequest request{dir / "uni", false, kTemplateName, platform::CodePage("UTF-8"), {}, false, {}};
    ASSERT_EQ(run_batch(request).status, BatchStatus::completed);
    const std::string log = test::read_bytes(dir / "uni" / "log.txt");
    EXPECT_NE(log.find("wide.png' 300x200 is not supported"), std::string::npos) << log;
    EXPECT_NE(log.find("VALUE=3\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace varnick
