// A run on several threads must be indistinguishable from one on a single thread.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <regex>

#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "run/collection.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Kits of every kind, and one team folder reached twice through a link.
void build_uni(const fs::path& uni, bool with_broken_kit) {
    for (int t = 0; t < 10; ++t) {
        const fs::path team = uni / ("team0" + std::to_string(t));
        factory::write_png(team / "home.png", factory::make_kit(static_cast<unsigned>(t), false));
        if (t % 3 == 0) factory::write_png(team / "small.png", cv::Mat(64, 64, CV_8UC4, cv::Scalar::all(t)));
        if (t % 4 == 1) write_bytes(team / "config.txt", "a\nmodel = 28\n");
        if (t == 5) factory::write_png(team / "grey.png", cv::Mat(512, 512, CV_8UC1, cv::Scalar::all(9)));
        if (t == 7 && with_broken_kit) write_bytes(team / "broken.png", "not an image");
    }
    fs::create_directory_symlink("team02", uni / "alias");
}

struct Outcome {
    BatchResult result;
    std::vector<std::string> collected;  // relative, in collection order
    std::vector<std::string> log;        // without timestamps, paths relative
    std::map<std::string, cv::Mat> images;
    std::map<std::string, std::string> others;
};

std::string relative(const fs::path& uni, const std::string& text) {
    std::string out = text;
    const std::string root = uni.string() + "/";
    for (std::size_t at; (at = out.find(root)) != std::string::npos;) out.replace(at, root.size(), "");
    return out;
}

class CancelAfter : public BatchObserver {
public:
    explicit CancelAfter(std::size_t n) : n_(n) {}
    void starting(std::size_t index, const fs::path&) override { started_ = index + 1; }
    bool cancel_requested() override { return n_ != 0 && started_ >= n_; }

private:
    std::size_t n_;
    std::size_t started_ = 0;
};

Outcome run_on_copy(const fs::path& uni, bool broken, unsigned workers, std::size_t cancel_after = 0) {
    build_uni(uni, broken);
    Outcome o;
    for (const fs::path& p : getFilenames(uni, kit_patterns(true))) o.collected.push_back(relative(uni, p.string()));
    BatchRequest request;
    request.folder_selected = uni;
    request.model0 = true;
    request.tuning.workers = workers;
    CancelAfter observer(cancel_after);
    o.result = run_batch(request, &observer);
    if (fs::exists(uni / "log.txt")) {
        std::string text = read_bytes(uni / "log.txt");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            o.log.push_back(relative(uni, std::regex_replace(line, std::regex(R"(^\[logfile [^\]]*\])"), "")));
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(uni)) {
        if (!entry.is_regular_file() || entry.path().filename() == "log.txt") continue;
        const std::string name = relative(uni, entry.path().string());
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left-over temporary file " << name;
        cv::Mat image = cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED);
        if (image.empty()) {
            o.others[name] = read_bytes(entry.path());
        } else {
            o.images[name] = image;
        }
    }
    return o;
}

void expect_same(const Outcome& sequential, const Outcome& parallel) {
    ASSERT_EQ(sequential.collected, parallel.collected) << "both copies must be listed alike";
    EXPECT_EQ(sequential.result.status, parallel.result.status);
    EXPECT_EQ(sequential.result.handled, parallel.result.handled);
    EXPECT_EQ(sequential.result.failed_file.filename(), parallel.result.failed_file.filename());
    EXPECT_EQ(sequential.log, parallel.log);
    EXPECT_EQ(sequential.others, parallel.others);
    ASSERT_EQ(sequential.images.size(), parallel.images.size());
    for (const auto& [name, image] : sequential.images) {
        const cv::Mat& other = parallel.images.at(name);
        ASSERT_EQ(image.size(), other.size()) << name;
        ASSERT_EQ(image.type(), other.type()) << name;
        EXPECT_EQ(cv::norm(image, other, cv::NORM_INF), 0.0) << name;
    }
}

TEST(ParallelRun, MatchesASingleThreadedRunFileForFileAndLineForLine) {
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    test::WorkingFolder here(dir.path());
    const Outcome sequential = run_on_copy(dir / "one", false, 1);
    const Outcome parallel = run_on_copy(dir / "four", false, 4);
    ASSERT_EQ(sequential.result.status, BatchStatus::completed) << sequential.result.error;
    expect_same(sequential, parallel);

    // The team folder reached twice (through the link "alias") is handed on once, under
    // its own path: converted, and not logged as converted.
    int twice = 0;
    for (const std::string& line : parallel.log) {
        if (line.find("team02/home.png' 1024x512") != std::string::npos ||
            line.find("alias/home.png' 1024x512") != std::string::npos) {
            ++twice;
        }
    }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(parallel.result.total + 1, parallel.collected.size());  // all the paths the walk found but one
}

TEST(ParallelRun, ASecondNameOfTheSameFileSeesTheFirstOnesResult) {
    // Two names of one kit (hard links) in a row, so both are read before the first is
    // written: the second is read again and converted on its own.
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    test::WorkingFolder here(dir.path());
    factory::write_png(dir / "uni/a/home.png", factory::make_kit(1, false));
    fs::create_directories(dir / "uni/b");
    fs::create_hard_link(dir / "uni/a/home.png", dir / "uni/b/home.png");
    BatchRequest request;
    request.folder_selected = dir / "uni";
    request.tuning.workers = 4;
    ASSERT_EQ(run_batch(request).converted, 2u);
    EXPECT_FALSE(fs::exists(dir / "uni/log.txt"));
    for (const char* kit : {"uni/a/home.png", "uni/b/home.png"}) {
        EXPECT_EQ(cv::imread((dir / kit).string(), cv::IMREAD_UNCHANGED).cols, 1024) << kit;
    }
}

// A kit reached through a link to its own team folder as well is converted once, under
// its own path, and the dry run counts it once too.
TEST(ParallelRun, AKitAlsoReachedThroughALinkIsHandedOnOnce) {
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    test::WorkingFolder here(dir.path());
    factory::write_png(dir / "uni/b/home.png", factory::make_kit(1, false));
    fs::create_directory_symlink("b", dir / "uni/a");  // listed first, as "a" comes first
    BatchRequest request;
    request.folder_selected = dir / "uni";
    request.tuning.workers = 4;
    request.dry_run = true;
    EXPECT_EQ(run_batch(request).converted, 1u);
    request.dry_run = false;
    const BatchResult result = run_batch(request);
    EXPECT_EQ(result.converted, 1u);
    EXPECT_EQ(result.total, 1u);
    EXPECT_FALSE(fs::exists(dir / "uni/log.txt"));
    EXPECT_EQ(cv::imread((dir / "uni/b/home.png").string(), cv::IMREAD_UNCHANGED).cols, 1024);
}

TEST(ParallelRun, StopsAtTheSameFileAndTouchesNothingAfterIt) {
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    test::WorkingFolder here(dir.path());
    const Outcome sequential = run_on_copy(dir / "one", true, 1);
    const Outcome parallel = run_on_copy(dir / "four", true, 4);
    ASSERT_EQ(sequential.result.status, BatchStatus::failed);
    EXPECT_EQ(sequential.result.failed_file.filename(), "broken.png");
    expect_same(sequential, parallel);
}

TEST(ParallelRun, CancelStopsBetweenFilesAsASingleThreadedRunDoes) {
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    test::WorkingFolder here(dir.path());
    const Outcome sequential = run_on_copy(dir / "one", false, 1, 5);
    const Outcome parallel = run_on_copy(dir / "four", false, 4, 5);
    EXPECT_EQ(parallel.result.status, BatchStatus::cancelled);
    EXPECT_EQ(parallel.result.handled, 5u);
    expect_same(sequential, parallel);
}

// A run confined to some CPUs (taskset, a container) starts one worker for each of them,
// not one for each CPU of the machine; a count asked for is taken as it is.
TEST(ParallelRun, StartsOneWorkerPerCpuTheProcessMayUse) {
    BatchTuning asked;
    asked.workers = 4;
    ASSERT_TRUE(test::on_first_cpus(1, [&] {
        EXPECT_EQ(worker_threads(BatchTuning{}), 0u);  // one CPU: the kits are prepared inline
        EXPECT_EQ(worker_threads(asked), 4u);
    }));
    if (!test::on_first_cpus(2, [&] {
            EXPECT_EQ(worker_threads(BatchTuning{}), 2u);
            EXPECT_EQ(worker_threads(asked), 4u);
        })) {
        GTEST_SKIP() << "this process may use one CPU only";
    }
}

}  // namespace
}  // namespace varnick
