// Hostile files and failing file systems: every file stays whole, every failure is clear.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Members are built in the order declared and destroyed in reverse, so here_ leaves the temporary
// folder before dir_ deletes it; uni_ is only a path, and a test makes the folder by writing into
// it.
class Robustness : public ::testing::Test {
protected:
    void SetUp() override { factory::write_png(dir_ / kTemplateName, factory::make_template()); }
    // No template path is set here, which is why SetUp puts the template in the folder that here_
    // makes the working folder. Each call is a whole run over uni_, and a failure comes back in
    // the result's status and error.
    BatchResult run(bool model0 = false, BatchObserver* observer = nullptr) {
        BatchRequest request;
        request.folder_selected = uni_;
        request.model0 = model0;
        request.code_page = platform::CodePage("UTF-8");
        return run_batch(request, observer);
    }

    test::TempDir dir_;
    test::WorkingFolder here_{dir_.path()};
    fs::path uni_ = dir_ / "uni";
};

// A PNG whose header claims 30000 x 30000 but whose pixels are a few bytes: the size must
// come from the header, or decoding would fail instead of logging.
std::string huge_png_header() {
    // Encoding a real 1 x 1 image gives a well-formed file, so that just the size and its checksum
    // need patching.
    const cv::Mat small(1, 1, CV_8UC4, cv::Scalar::all(0));
    std::vector<unsigned char> png;
    cv::imencode(".png", small, png);
    std::string bytes(png.begin(), png.end());
    // PNG stores numbers with the high byte first: 0x75 * 256 + 0x30 = 117 * 256 + 48 = 30000.
    const unsigned char size[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};  // 30000, 30000
    // Width and height start at byte 16, after the 8-byte signature, the 4-byte chunk length and
    // the 4-byte chunk type.
    bytes.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is
    // stored right behind them at byte 29. With the old checksum the header would count as
    // damaged, not as huge.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return bytes;
}

TEST_F(Robustness, APngClaimingAHugeSizeIsLoggedFromItsHeaderAndTheRunGoesOn) {
    write_bytes(uni_ / "bomb.png", huge_png_header());
    factory::write_png(uni_ / "team/kit.png", factory::make_kit(1, false));
    const BatchResult result = run();
    ASSERT_EQ(result.status, BatchStatus::completed) << result.error;
    EXPECT_NE(read_bytes(uni_ / "log.txt").find("bomb.png' 30000x30000 is not supported"), std::string::npos);
    EXPECT_EQ(cv::imread((uni_ / "team/kit.png").string(), cv::IMREAD_UNCHANGED).cols, 1024);
}

TEST_F(Robustness, AnImageOfAnotherFormatBeyondTheDecodersCapEndsTheRunClearly) {
    // A BMP header that claims 5000 x 5000 (25 million pixels) over a 100-byte body.
    const std::string bmp = factory::bmp_claiming(5000, 5000);
    write_bytes(uni_ / "bomb.png", bmp);
    std::string output;
    // The real program runs here, so the exit status and the printed text are checked as a user
    // gets them. The shell first enters dir_ because "uni" is a relative path, and 2>&1 brings
    // error output into the same string.
    EXPECT_EQ(test::run_shell("cd '" + dir_.path().string() + "' && '" + VARNICK_BATCH_EXE + "' uni 2>&1", output), 1);
    EXPECT_NE(output.find("bomb.png' cannot be decoded: it claims more pixels than the decoder allows"),
              std::string::npos)
        << output;
    // The cause, then how far the run got.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

TEST_F(Robustness, ALogThatCannotBeOpenedEndsTheRunNamingTheLog) {
    factory::write_png(uni_ / "small.png", cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(1)));
    // A folder under the log's name cannot be opened for writing even by root, whom file
    // permissions would not stop.
    fs::create_directory(uni_ / "log.txt");
    const BatchResult result = run();
    EXPECT_EQ(result.status, BatchStatus::failed);
    EXPECT_NE(result.error.find((uni_ / "log.txt").string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("small.png"), std::string::npos) << result.error;
}

// Changes the folder after collection, before the first file is handled.
class ChangeAfterCollection : public BatchObserver {
public:
    explicit ChangeAfterCollection(std::function<void()> change) : change_(std::move(change)) {}
    // Runs inside run_batch, so the change is finished before the run goes on with the paths it
    // has already gathered.
    void collected(std::size_t) override { change_(); }

private:
    std::function<void()> change_;
};

TEST_F(Robustness, AKitRemovedOrReplacedByAFolderAfterCollectionEndsTheRunClearly) {
    // `name` labels a failed check, `change` gets the kit's path, and `cause` is the system's
    // error text that the run's error must contain.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        const char* cause;
    };
    const Case cases[] = {
        {"removed", [](const fs::path& kit) { fs::remove(kit); }, "No such file"},
        {"replaced by a folder",
         [](const fs::path& kit) {
             fs::remove(kit);
             fs::create_directory(kit);
         },
         "Is a directory"},
        {"text file removed", [](const fs::path& kit) { fs::remove(kit.parent_path() / "kit.txt"); }, "No such file"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new folder, since the one before leaves a kit missing or a
        // folder in its place.
        fs::remove_all(uni_);
        factory::write_png(uni_ / "kit.png", factory::make_kit(1, false));
        write_bytes(uni_ / "kit.txt", "model = 28\n");
        ChangeAfterCollection observer([&] { c.change(uni_ / "kit.png"); });
        // model0 is on for all cases because the last one removes kit.txt and expects the run to
        // miss it.
        const BatchResult result = run(true, &observer);
        EXPECT_EQ(result.status, BatchStatus::failed) << c.name;
        EXPECT_NE(result.error.find(c.cause), std::string::npos) << c.name << ": " << result.error;
        EXPECT_TRUE(test::names_starting_with(uni_, ".").empty()) << c.name;
    }
}

TEST_F(Robustness, ASubFolderThatCannotBeListedIsPassedOverSilently) {
    factory::write_png(uni_ / "open/kit.png", factory::make_kit(1, false));
    factory::write_png(uni_ / "closed/kit.png", factory::make_kit(2, false));
    const std::string closed_before = read_bytes(uni_ / "closed/kit.png");
    // Under root the child becomes another user, while TempDir opens its folder to the owner
    // alone. The folders on the way must let that user in, and uni must also let it create files.
    for (const fs::path& p : {dir_.path(), uni_, uni_ / "open"}) fs::permissions(p, fs::perms::all);
    fs::permissions(uni_ / "open/kit.png", fs::perms::all);
    fs::permissions(dir_ / kTemplateName, fs::perms::all);
    // Closed last, once its kit has been written and read. The run needs the unprivileged child,
    // as root could list the folder regardless.
    fs::permissions(uni_ / "closed", fs::perms::none);
    // The build folder may be closed to other users: run a copy of the program.
    const fs::path program = dir_ / "varnick-batch";
    fs::copy_file(VARNICK_BATCH_EXE, program);
    fs::permissions(program, fs::perms::all);
    const int status = test::run_unprivileged([&] {
        if (chdir(dir_.path().c_str()) != 0) return 126;
        // On success execl does not return, and the program's own exit status becomes the child's.
        // So 127 means that it could not be started, and 126 that the folder could not be entered.
        execl(program.c_str(), "varnick-batch", "uni", static_cast<char*>(nullptr));
        return 127;
    });
    // Opened again so that the kit can be compared below when the test itself does not run as
    // root.
    fs::permissions(uni_ / "closed", fs::perms::owner_all);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cv::imread((uni_ / "open/kit.png").string(), cv::IMREAD_UNCHANGED).cols, 1024);
    EXPECT_EQ(read_bytes(uni_ / "closed/kit.png"), closed_before);
}

// A small file system of our own that can be filled up.
class FullDisk : public Robustness {
protected:
    // The base writes the template into dir_, outside the mount, so filling the small file system
    // leaves it readable. A skip here leaves mounted_ false, and TearDown, which still runs, then
    // has nothing to unmount.
    void SetUp() override {
        Robustness::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; full-disk tests skipped";
        fs::create_directory(uni_);
        if (mount("varnick-test", uni_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); full-disk tests skipped";
        }
        mounted_ = true;
    }
    void TearDown() override {
        // Must come before dir_ is destroyed, as a mount point cannot be removed. MNT_DETACH takes
        // the mount away even if something in it is still open.
        if (mounted_) umount2(uni_.c_str(), MNT_DETACH);
    }
    // Fills the file system up to the last few kilobytes.
    void fill() {
        std::ofstream filler(uni_ / "filler.bin", std::ios::binary);
        const std::string block(4096, 'x');
        // The stream turns false at the first block that does not fit, which ends the loop.
        while (filler.write(block.data(), block.size())) {
        }
    }
    bool mounted_ = false;
};

TEST_F(FullDisk, AKitThatCannotBeWrittenStaysWholeAndNoTemporaryFileRemains) {
    const cv::Mat kit = factory::make_kit(3, true);
    factory::write_png(uni_ / "kit.png", kit);
    // Kit and copy are taken before fill(), while there is still room to write the kit.
    const std::string before = read_bytes(uni_ / "kit.png");
    fill();
    const BatchResult result = run();
    EXPECT_EQ(result.status, BatchStatus::failed);
    EXPECT_NE(result.error.find((uni_ / "kit.png").string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("No space left on device"), std::string::npos) << result.error;
    EXPECT_EQ(read_bytes(uni_ / "kit.png"), before);
    EXPECT_TRUE(test::names_starting_with(uni_, ".").empty());
}

TEST_F(FullDisk, AKitTextFileThatCannotBeWrittenStaysWhole) {
    std::string text;
    // 16 bytes a round make 64000 bytes, far more than fill() leaves free, so a rewritten copy
    // cannot fit.
    for (int i = 0; i < 4000; ++i) text += "line\nmodel = 28\n";
    write_bytes(uni_ / "kit.txt", text);
    fill();
    const BatchResult result = run(true);
    EXPECT_EQ(result.status, BatchStatus::failed);
    EXPECT_NE(result.error.find("kit.txt"), std::string::npos) << result.error;
    EXPECT_EQ(read_bytes(uni_ / "kit.txt"), text);
    EXPECT_TRUE(test::names_starting_with(uni_, ".").empty());
}

}  // namespace
}  // namespace varnick
