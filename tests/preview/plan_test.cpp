#include "preview/plan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <opencv2/core.hpp>
#include <sstream>

#include "kit_factory.hpp"
#include "run/messages.hpp"
#include "test_support.hpp"
#include "undo/run_record.hpp"

// The preview's list against a dry run of the real varnick-batch over the same folder:
// the same lines, in the same order, and rows that say what each one is.

namespace varnick::preview {
namespace {

namespace fs = std::filesystem;

// Every row, in order, as the listener heard of it, with each verdict filled in.
class Collected : public PlanListener {
public:
    void added(const PlanRow& row) override {
        ASSERT_EQ(row.verdict == Verdict::passed_by || row.verdict == Verdict::pending, true);
        rows.push_back(row);
    }
    void decided(std::size_t index, const PlanRow& row) override {
        ASSERT_LT(index, rows.size());
        ASSERT_EQ(rows[index].verdict, Verdict::pending) << "a row is decided once";
        ASSERT_EQ(rows[index].path, row.path);
        rows[index] = row;
    }
    std::vector<PlanRow> rows;
};

struct Expected {
    std::string line;  ///< the whole line; for a stop only its start
    Verdict verdict;
};

struct FolderCase {
    const char* name;
    bool model0;
    std::function<void(const fs::path& uni)> make;
    std::vector<Expected> rows;
};

cv::Mat plain(int rows, int cols, int type) { return cv::Mat(rows, cols, type, cv::Scalar(40, 80, 120, 255)); }

// One file per folder and suffix: the order of a folder's listing plays no part, and the
// order below is the collection's (depth by depth, ".png" before ".txt" at each).
void every_kind(const fs::path& uni) {
    factory::write_png(uni / "kit.png", factory::make_kit(1));
    test::write_bytes(uni / "config.txt", "name = Lions\r\nmodel = 28\r\n");
    test::write_bytes(uni / ".hidden.png", "never collected");
    factory::write_png(uni / "a" / "small.png", plain(256, 256, CV_8UC4));
    factory::write_png(uni / "a" / "b" / "rgb.png", plain(512, 512, CV_8UC3));
    factory::write_png(uni / "a" / "b" / "c" / "done.png", plain(512, 1024, CV_8UC4));
    factory::write_png(uni / "a" / "b" / "c" / "d" / "grey.png", plain(512, 512, CV_8UC1));
    factory::write_png(uni / "a" / "b" / "c" / "d" / "e" / "too-deep.png", factory::make_kit(2));
    // A folder of originals that an earlier run kept inside the uni folder.
    factory::write_png(uni / "kept" / "x" / "kit.png", factory::make_kit(3));
    test::write_bytes(record_path(uni / "kept"), "");
}

void stopped_by_a_broken_png(const fs::path& uni) {
    factory::write_png(uni / "first.png", factory::make_kit(1));
    test::write_bytes(uni / "a" / "broken.png", "\x89PNG\r\n\x1a\n but no more");
    factory::write_png(uni / "a" / "b" / "after.png", factory::make_kit(2));
    test::write_bytes(uni / "a" / "b" / "after.txt", "model = 28\n");
}

const FolderCase kCases[] = {
    {"every kind of file, model lines rewritten",
     true,
     every_kind,
     {{"kept: passed by: it holds originals kept by Varnick", Verdict::passed_by},
      {"kit.png: convert", Verdict::convert},
      {"config.txt: rewrite the text file", Verdict::rewrite},
      {"a/small.png: log in log.txt: 256x256, 4 channels", Verdict::log},
      {"a/b/rgb.png: log in log.txt: 512x512, 3 channels", Verdict::log},
      {"a/b/c/done.png: log in log.txt: 1024x512, 4 channels", Verdict::log},
      {"a/b/c/d/grey.png: log in log.txt: 512x512, 1 channel", Verdict::log}}},
    {"every kind of file, model lines left",
     false,
     every_kind,
     {{"kept: passed by: it holds originals kept by Varnick", Verdict::passed_by},
      {"kit.png: convert", Verdict::convert},
      {"a/small.png: log in log.txt: 256x256, 4 channels", Verdict::log},
      {"a/b/rgb.png: log in log.txt: 512x512, 3 channels", Verdict::log},
      {"a/b/c/done.png: log in log.txt: 1024x512, 4 channels", Verdict::log},
      {"a/b/c/d/grey.png: log in log.txt: 512x512, 1 channel", Verdict::log}}},
    {"a broken PNG, where a run stops",
     true,
     stopped_by_a_broken_png,
     {{"first.png: convert", Verdict::convert},
      {"a/broken.png: stop here: ", Verdict::stop},
      {"a/b/after.png", Verdict::not_reached},
      {"a/b/after.txt", Verdict::not_reached}}},
    {"an empty folder", true, [](const fs::path& uni) { fs::create_directories(uni / "sub"); }, {}},
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PlanTest : public ::testing::Test {
protected:
    void SetUp() override { factory::write_png(dir_ / kTemplateName, factory::make_template()); }

    BatchRequest request(bool model0) const {
        BatchRequest request;
        request.folder_selected = dir_ / "uni";
        request.model0 = model0;
        request.template_path = dir_ / kTemplateName;
        return request;
    }
    // What `varnick-batch --dry-run` prints of the uni folder, line by line.
    std::vector<std::string> dry_run(bool model0) const {
        std::string out;
        test::run_shell(std::string("cd '") + dir_.path().string() + "' && '" + VARNICK_BATCH_EXE + "' --dry-run " +
                            (model0 ? "--model0 " : "") + "uni 2>/dev/null",
                        out);
        return lines_of(out);
    }

    test::TempDir dir_;
};

TEST_F(PlanTest, TheListSaysWhatTheDryRunSaysOfEveryKindOfFile) {
    for (const FolderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "uni");
        c.make(dir_ / "uni");
        Collected heard;
        const BatchResult result = plan_folder(request(c.model0), heard);

        ASSERT_EQ(heard.rows.size(), c.rows.size());
        std::vector<std::string> printed;  // the rows a dry run prints
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const std::string line = plan_line(heard.rows[i], dir_ / "uni");
            EXPECT_EQ(heard.rows[i].verdict, c.rows[i].verdict) << line;
            if (c.rows[i].verdict == Verdict::stop) {
                EXPECT_EQ(line.rfind(c.rows[i].line, 0), 0u) << line;
                EXPECT_NE(line.find("broken.png"), std::string::npos) << line;
            } else {
                EXPECT_EQ(line, c.rows[i].line);
            }
            if (c.rows[i].verdict != Verdict::not_reached) printed.push_back(line);
        }
        std::vector<std::string> said = dry_run(c.model0);
        ASSERT_FALSE(said.empty());
        said.pop_back();  // "Dry run: nothing was changed." and what follows it
        EXPECT_EQ(printed, said);
        EXPECT_EQ(result.status, c.rows.empty() || c.rows.back().verdict != Verdict::not_reached
                                     ? BatchStatus::completed
                                     : BatchStatus::failed);
    }
}

// A listener that stops the list at the first file decided.
class StopsEarly : public Collected {
public:
    void decided(std::size_t index, const PlanRow& row) override {
        Collected::decided(index, row);
        stop = true;
    }
    bool cancel_requested() override { return stop; }
    bool stop = false;
};

TEST_F(PlanTest, AListenerThatAsksToStopEndsTheListBetweenFiles) {
    factory::make_many_kits(dir_ / "uni", 40);
    StopsEarly heard;
    const BatchResult result = plan_folder(request(false), heard);
    EXPECT_EQ(result.status, BatchStatus::cancelled);
    EXPECT_EQ(heard.rows.size(), 40u);
    EXPECT_LT(result.handled, 40u);
    EXPECT_EQ(heard.rows.back().verdict, Verdict::pending);
}

// Asked to stop from the start: the collection ends before its first folder is listed.
class StopsAtOnce : public Collected {
public:
    bool cancel_requested() override { return true; }
};

TEST_F(PlanTest, AListenerThatAsksToStopAtOnceGetsNoRow) {
    factory::make_many_kits(dir_ / "uni", 10);
    StopsAtOnce heard;
    const BatchResult result = plan_folder(request(false), heard);
    EXPECT_EQ(result.status, BatchStatus::cancelled);
    EXPECT_TRUE(result.while_collecting);
    EXPECT_TRUE(heard.rows.empty());
}

TEST_F(PlanTest, WithoutTheTemplateTheListStaysEmpty) {
    factory::make_sample_uni(dir_ / "uni");
    fs::remove(dir_ / kTemplateName);
    Collected heard;
    EXPECT_EQ(plan_folder(request(true), heard).status, BatchStatus::no_template);
    EXPECT_TRUE(heard.rows.empty());
}

}  // namespace
}  // namespace varnick::preview
