#include "preview/sheet.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "kit_factory.hpp"
#include "preview/plan.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"
#include "undo/run_record.hpp"

// The preview's pictures against what a real run writes, and the folder after a preview:
// as it was to the nanosecond, with no file opened for writing on the way.

namespace varnick::preview {
namespace {

namespace fs = std::filesystem;

double differing(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    return cv::norm(a, b, cv::NORM_INF);
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        factory::make_sample_uni(dir_ / "uni");
        // Kits that only the image library reads: a palette PNG and a 16-bit one.
        const std::vector<unsigned char> palette = factory::palette_png_kit(7);
        test::write_bytes(dir_ / "uni" / "004 Palette" / "home.png", std::string(palette.begin(), palette.end()));
        cv::Mat deep;
        factory::make_kit(8).convertTo(deep, CV_16U, 257.0);
        factory::write_png(dir_ / "uni" / "005 Deep" / "home.png", deep);
    }
    // Every PNG of the sample, by its path below the uni folder.
    std::vector<std::string> kits() const {
        return {"001 Lions FC/home.png",
                "001 Lions FC/away.png",
                "002 Harbour United/home.png",
                "002 Harbour United/gk/keeper.png",
                "003 Old Town/small.png",
                "004 Palette/home.png",
                "005 Deep/home.png"};
    }
    test::TempDir dir_;
};

TEST_F(SheetTest, TheSheetIsWhatARunWritesPixelForPixel) {
    // The pictures first, of the folder as it is; then a real run over a copy of it.
    std::map<std::string, KitPictures> shown;
    SheetMaker maker(dir_ / kTemplateName);
    for (const std::string& kit : kits()) shown[kit] = maker.pictures(dir_ / "uni" / kit);
    fs::copy(dir_ / "uni", dir_ / "run", fs::copy_options::recursive);
    std::string out;
    ASSERT_EQ(
        test::run_shell(
            std::string("cd '") + dir_.path().string() + "' && '" + VARNICK_BATCH_EXE + "' run >/dev/null 2>&1", out),
        0);
    for (const std::string& kit : kits()) {
        SCOPED_TRACE(kit);
        const cv::Mat before = cv::imread((dir_ / "uni" / kit).string(), cv::IMREAD_UNCHANGED);
        const cv::Mat after = cv::imread((dir_ / "run" / kit).string(), cv::IMREAD_UNCHANGED);
        const KitPictures& pictures = shown[kit];
        EXPECT_EQ(differing(pictures.as_it_is, as_bgra8(before)), 0.0);
        if (kit == "003 Old Town/small.png") {  // logged: the run writes nothing over it
            EXPECT_TRUE(pictures.png.empty());
            EXPECT_TRUE(pictures.sheet.empty());
            EXPECT_TRUE(pictures.sheet_error.empty());
            EXPECT_EQ(differing(after, before), 0.0);
            continue;
        }
        ASSERT_EQ(after.cols, 1024);
        EXPECT_EQ(differing(pictures.sheet, after), 0.0);
        EXPECT_EQ(differing(cv::imdecode(pictures.png, cv::IMREAD_UNCHANGED), after), 0.0);
    }
}

TEST_F(SheetTest, KitsOfAnyDepthAndChannelsShowAsEightBitColourWithAlpha) {
    cv::Mat grey(4, 3, CV_16UC1, cv::Scalar(257 * 10));
    cv::Mat expected(4, 3, CV_8UC4, cv::Scalar(10, 10, 10, 255));
    EXPECT_EQ(differing(as_bgra8(grey), expected), 0.0);
    cv::Mat grey_alpha(4, 3, CV_8UC2, cv::Scalar(20, 99));
    EXPECT_EQ(differing(as_bgra8(grey_alpha), cv::Mat(4, 3, CV_8UC4, cv::Scalar(20, 20, 20, 99))), 0.0);
    cv::Mat colour(4, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(differing(as_bgra8(colour), cv::Mat(4, 3, CV_8UC4, cv::Scalar(1, 2, 3, 255))), 0.0);
}

TEST_F(SheetTest, ABrokenPngHasNoPicturesAndSaysWhy) {
    test::write_bytes(dir_ / "uni" / "broken.png", "not an image");
    SheetMaker maker(dir_ / kTemplateName);
    const KitPictures pictures = maker.pictures(dir_ / "uni" / "broken.png");
    EXPECT_TRUE(pictures.as_it_is.empty());
    EXPECT_TRUE(pictures.sheet.empty());
    EXPECT_NE(pictures.sheet_error.find("broken.png"), std::string::npos) << pictures.sheet_error;
    EXPECT_FALSE(pictures.as_it_is_error.empty());
}

// ---- nothing changes ----

struct Times {
    struct timespec access, modify, change;
    mode_t mode;
    off_t size;
    bool operator==(const Times& o) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return same(access, o.access) && same(modify, o.modify) && same(change, o.change) && mode == o.mode &&
               size == o.size;
    }
};

std::vector<fs::path> everything_below(const fs::path& folder) {
    std::vector<fs::path> all{folder};
    for (const auto& e : fs::recursive_directory_iterator(folder)) all.push_back(e.path());
    return all;
}

// Every entry's times (access, modification, status change), mode and size, by stat alone.
std::map<std::string, Times> times_below(const fs::path& folder) {
    std::map<std::string, Times> times;
    for (const fs::path& p : everything_below(folder)) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        times[p.string()] = {st.st_atim, st.st_mtim, st.st_ctim, st.st_mode, st.st_size};
    }
    return times;
}

// Watches every folder below `folder` for anything but reading: a file closed after
// writing, made, removed, renamed, changed or given other attributes.
class WriteWatch {
public:
    explicit WriteWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        for (const fs::path& p : everything_below(folder)) {
            if (!fs::is_directory(p)) continue;
            EXPECT_GE(inotify_add_watch(
                          fd_, p.c_str(),
                          IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB),
                      0);
        }
    }
    ~WriteWatch() { ::close(fd_); }
    /// The names of the entries something but reading happened to.
    std::vector<std::string> seen() const {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names.push_back(event->len ? event->name : "(the folder itself)");
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

class EveryRow : public PlanListener {
public:
    void added(const PlanRow& row) override { rows.push_back(row); }
    void decided(std::size_t index, const PlanRow& row) override { rows[index] = row; }
    std::vector<PlanRow> rows;
};

TEST_F(SheetTest, APreviewLeavesTheFolderAsItWasTimesIncluded) {
    const fs::path uni = dir_ / "uni";
    test::write_bytes(uni / "001 Lions FC" / "broken.png", "not an image");
    factory::write_png(uni / "kept" / "kit.png", factory::make_kit(9));
    test::write_bytes(record_path(uni / "kept"), "");
    fs::permissions(uni / "002 Harbour United" / "home.png", fs::perms::owner_read | fs::perms::group_read);
    // Reading may move a file's access time only where it is not later than its other
    // times (relatime): each is put an hour ahead, where reading leaves it.
    const auto ahead = std::chrono::system_clock::now() + std::chrono::hours(1);
    const struct timespec later[2] = {{std::chrono::system_clock::to_time_t(ahead), 0}, {0, UTIME_OMIT}};
    for (const fs::path& p : everything_below(uni)) ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), later, 0), 0) << p;

    const std::map<std::string, Times> times = times_below(uni);
    const std::map<std::string, std::string> contents = test::tree_state(uni, true);
    const WriteWatch watch(uni);
    {
        BatchRequest request;
        request.folder_selected = uni;
        request.model0 = true;
        request.template_path = dir_ / kTemplateName;
        EveryRow heard;
        plan_folder(request, heard);
        ASSERT_GT(heard.rows.size(), 5u);
        SheetMaker maker(request.template_path);
        for (const PlanRow& row : heard.rows) (void)maker.pictures(row.path);
    }
    EXPECT_EQ(watch.seen(), std::vector<std::string>{});
    EXPECT_EQ(test::tree_state(uni, true), contents);
    EXPECT_TRUE(times_below(uni) == times) << "a time, mode or size changed";
}

}  // namespace
}  // namespace varnick::preview
