// The image library's codecs come from a module of their own that the program loads the
// first time a file needs it: a run of ordinary kits starts once and never loads it, a kit
// our reader leaves to the library loads it, a missing module stops only a run that needs
// it, and the pixel cap (ours, or one the user set) reaches the library through it.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <set>

#include "codecs/library_codecs.hpp"
#include "kit_factory.hpp"
#include "run/batch_run.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

struct Ran {
    int status = -1;
    std::string output;  ///< standard output and error together
};

// Runs `program` on the folder uni from `dir`, with `environment` ("NAME=value ...") added.
Ran run_in(const fs::path& dir, const fs::path& program, const std::string& environment = "") {
    Ran ran;
    ran.status = test::run_shell(
        "cd '" + dir.string() + "' && env " + environment + " '" + program.string() + "' uni 2>&1", ran.output);
    return ran;
}

// A PES6 kit of 16-bit samples: a file our reader leaves to the image library.
void write_deep_kit(const fs::path& path, unsigned seed) {
    cv::Mat deep;
    factory::make_kit(seed, false).convertTo(deep, CV_16U, 257.0);
    factory::write_png(path, deep);
}

int columns_of(const fs::path& path) { return cv::imread(path.string(), cv::IMREAD_UNCHANGED).cols; }

class CodecModule : public ::testing::Test {
protected:
    void SetUp() override {
        factory::write_png(dir_ / kTemplateName, factory::make_template());
        for (unsigned i = 0; i < 3; ++i) {
            factory::write_png(dir_ / "uni" / ("ordinary" + std::to_string(i) + ".png"), factory::make_kit(i, false));
        }
    }
    test::TempDir dir_;
};

#ifdef __GLIBC__
// What glibc's dynamic loader reports of one run (LD_DEBUG=files): the shared objects it
// started, and how many times it started a program.
struct Loading {
    std::set<std::string> objects;
    int programs = 0;
    bool has(const std::string& part) const {
        for (const std::string& o : objects) {
            if (o.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

Loading loading_of(const fs::path& dir, const fs::path& program, const std::string& name) {
    const Ran ran = run_in(dir, program, "LD_DEBUG=files LD_DEBUG_OUTPUT='" + (dir / name).string() + "'");
    EXPECT_EQ(ran.status, 0) << ran.output;
    Loading loading;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(name + ".", 0) != 0) continue;
        const std::string text = test::read_bytes(entry.path());
        for (std::size_t at = 0; (at = text.find("calling init: ", at)) != std::string::npos;) {
            const std::size_t end = text.find('\n', at);
            loading.objects.insert(text.substr(at + 14, end - at - 14));
            at = end;
        }
        for (std::size_t at = 0; (at = text.find("transferring control: ", at)) != std::string::npos; ++at) {
            ++loading.programs;
        }
    }
    return loading;
}

TEST_F(CodecModule, ARunOfOrdinaryKitsStartsOnceWithoutTheCodecsAndAKitThatNeedsThemLoadsThem) {
    const Loading ordinary = loading_of(dir_.path(), VARNICK_BATCH_EXE, "ordinary");
    EXPECT_EQ(ordinary.programs, 1) << "the program started more than once";
    EXPECT_FALSE(ordinary.has("varnick-codecs"));
    EXPECT_FALSE(ordinary.has("imgcodecs"));
    EXPECT_LE(ordinary.objects.size(), 40u);
    EXPECT_EQ(columns_of(dir_ / "uni/ordinary0.png"), 1024);

    write_deep_kit(dir_ / "uni/deep.png", 7);
    const Loading deep = loading_of(dir_.path(), VARNICK_BATCH_EXE, "deep");
    EXPECT_EQ(deep.programs, 1);
    EXPECT_TRUE(deep.has("varnick-codecs"));
    EXPECT_TRUE(deep.has("imgcodecs"));
    EXPECT_EQ(columns_of(dir_ / "uni/deep.png"), 1024);
}
#endif

// The program alone, with nothing beside it: ordinary kits convert as ever; the first kit
// that needs the library stops the run, naming the kit and the module, and stays as it was.
TEST_F(CodecModule, WithoutTheModuleOnlyARunThatNeedsItStopsNamingItAndTheKit) {
    const fs::path program = dir_ / "bin" / "varnick-batch";
    fs::create_directories(program.parent_path());
    fs::copy_file(VARNICK_BATCH_EXE, program);
    const Ran ordinary = run_in(dir_.path(), program);
    EXPECT_EQ(ordinary.status, 0) << ordinary.output;
    EXPECT_EQ(columns_of(dir_ / "uni/ordinary2.png"), 1024);

    write_deep_kit(dir_ / "uni/deep.png", 8);
    const std::string before = test::read_bytes(dir_ / "uni/deep.png");
    const Ran deep = run_in(dir_.path(), program);
    EXPECT_EQ(deep.status, 1) << deep.output;
    EXPECT_NE(deep.output.find("deep.png' cannot be decoded: the image library's codec module varnick-codecs"),
              std::string::npos)
        << deep.output;
    EXPECT_NE(deep.output.find("cannot be loaded: not found at '" + (dir_ / "bin/varnick-codecs").string()),
              std::string::npos)
        << deep.output;
    EXPECT_TRUE(test::read_bytes(dir_ / "uni/deep.png") == before) << "the kit was changed";
}

// The cap reaches the library through the module: one the user set is kept (here far below
// a kit), and without one, ours lets every kit through.
TEST_F(CodecModule, ThePixelCapTheUserSetIsKept) {
    write_deep_kit(dir_ / "uni/deep.png", 9);
    const std::string before = test::read_bytes(dir_ / "uni/deep.png");
    const Ran capped = run_in(dir_.path(), VARNICK_BATCH_EXE, "OPENCV_IO_MAX_IMAGE_PIXELS=1000");
    EXPECT_EQ(capped.status, 1) << capped.output;
    EXPECT_NE(capped.output.find("deep.png' cannot be decoded: it claims more pixels than the decoder allows"),
              std::string::npos)
        << capped.output;
    EXPECT_TRUE(test::read_bytes(dir_ / "uni/deep.png") == before) << "the kit was changed";

    const Ran ours = run_in(dir_.path(), VARNICK_BATCH_EXE, "-u OPENCV_IO_MAX_IMAGE_PIXELS");
    EXPECT_EQ(ours.status, 0) << ours.output;
    EXPECT_EQ(columns_of(dir_ / "uni/deep.png"), 1024);
}

// Every value of the image library's settings in the environment: the library reads them
// as it starts and would end the process on one it cannot read. A cap the library reads
// is kept; any other is replaced by ours, with one line that says so; another unreadable
// setting is left out the same way. A kit the library decodes (16 bits) goes through.
TEST_F(CodecModule, NoValueOfTheLibrarysSettingsInTheEnvironmentEndsARun) {
    struct Case {
        std::string environment;
        int status;
        std::string line;  ///< a line the output must hold
    };
    const std::string unreadable = "is not a value the image library can read; ";
    const std::vector<Case> cases = {
        {"-u OPENCV_IO_MAX_IMAGE_PIXELS", 0, " converted, "},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=5MB", 0, " converted, "},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=18446744073709551615", 0, " converted, "},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=1000", 1,
         "deep.png' cannot be decoded: it claims more pixels than the decoder allows"},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=", 0, "OPENCV_IO_MAX_IMAGE_PIXELS='' " + unreadable + "using 16777216 instead"},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=abc", 0, "OPENCV_IO_MAX_IMAGE_PIXELS='abc' " + unreadable + "using 16777216"},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=12XB", 0, "OPENCV_IO_MAX_IMAGE_PIXELS='12XB' " + unreadable + "using 16777216"},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=18446744073709551616", 0, "'18446744073709551616' " + unreadable + "using"},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=99999999999999999999999", 0, unreadable + "using 16777216"},
        {"OPENCV_IO_MAX_IMAGE_PIXELS=-5", 0, "OPENCV_IO_MAX_IMAGE_PIXELS='-5' " + unreadable + "using 16777216"},
        {"OPENCV_IO_MAX_IMAGE_WIDTH=wide", 0, "OPENCV_IO_MAX_IMAGE_WIDTH='wide' " + unreadable + "left out"},
        // Read as the library's core starts, before main().
        {"OPENCV_TRACE=maybe", 0, "OPENCV_TRACE='maybe' " + unreadable + "left out"},
        {"OPENCV_BUFFER_AREA_ALWAYS_SAFE=yes", 0, "OPENCV_BUFFER_AREA_ALWAYS_SAFE='yes' " + unreadable + "left out"},
    };
    for (const Case& c : cases) {
        write_deep_kit(dir_ / "uni/deep.png", 11);
        const Ran ran = run_in(dir_.path(), VARNICK_BATCH_EXE, c.environment);
        EXPECT_EQ(ran.status, c.status) << c.environment << ": " << ran.output;
        EXPECT_NE(ran.output.find(c.line), std::string::npos) << c.environment << ": " << ran.output;
        if (c.status == 0) {
            EXPECT_EQ(columns_of(dir_ / "uni/deep.png"), 1024) << c.environment;
        }
    }
}

// The module is looked for beside the program, then where it is installed.
TEST(LibraryCodecs, AreLookedForBesideTheProgramThenInTheInstalledFolder) {
    const std::vector<fs::path> places = library_codecs_places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].filename(), places[1].filename());
    EXPECT_EQ(places[0].parent_path().filename(), "tests");  // beside this test program
    EXPECT_EQ(places[1].parent_path().filename(), "varnick");
    EXPECT_EQ(places[1].parent_path().parent_path().filename(), "lib");
}

}  // namespace
}  // namespace varnick
