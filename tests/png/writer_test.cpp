#include "png/writer.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>

#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"
#include "png/reader.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

struct Sheet {
    const char* name;
    cv::Mat image;
};

cv::Mat converted_kit(unsigned seed) {
    cv::Mat sheet = factory::make_template();
    paste_pieces(factory::make_kit(seed), sheet);
    return sheet;
}

cv::Mat noise(int rows, int cols, unsigned seed) {
    cv::Mat m(rows, cols, CV_8UC4);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

cv::Mat alpha_gradient() {
    cv::Mat m(512, 1024, CV_8UC4, cv::Scalar(10, 200, 90, 0));
    for (int y = 0; y < m.rows; ++y) {
        for (int x = 0; x < m.cols; ++x) m.at<cv::Vec4b>(y, x)[3] = static_cast<uchar>((x + y) & 0xff);
    }
    return m;
}

std::vector<Sheet> sheets() {
    return {
        {"converted_kit_1", converted_kit(1)},
        {"converted_kit_2", converted_kit(2)},
        {"flat_colour", cv::Mat(512, 1024, CV_8UC4, cv::Scalar(12, 34, 56, 255))},
        {"noise", noise(512, 1024, 7)},
        {"all_zero", cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(0))},
        {"all_255", cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(255))},
        {"alpha_gradient", alpha_gradient()},
        {"one_pixel", noise(1, 1, 3)},
        {"odd_shape_noise", noise(7, 3, 4)},
        {"thirteen_wide_noise", noise(5, 13, 8)},
        {"larger_template", noise(600, 1100, 5)},
        // A view into a larger image: rows are not contiguous.
        {"region_of_a_larger_image", noise(520, 1030, 6)(cv::Rect(3, 5, 1024, 512))},
    };
}

std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunks, checking each checksum with zlib; returns their types in order.
std::vector<std::string> chunk_types(const std::vector<unsigned char>& png) {
    std::vector<std::string> types;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = u32(&png[at]);
        EXPECT_LE(at + 12 + length, png.size());
        if (at + 12 + length > png.size()) break;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &png[at + 4], 4 + length));
        EXPECT_EQ(crc, u32(&png[at + 8 + length])) << "checksum of chunk " << types.size();
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return types;
}

class PngWriterRoundTrip : public ::testing::TestWithParam<PngFilter> {};

TEST_P(PngWriterRoundTrip, DecodesToExactlyTheSheetWithOnlyTheThreeChunks) {
    PngWriter writer(1, GetParam());
    std::vector<unsigned char> png;
    for (const Sheet& sheet : sheets()) {
        SCOPED_TRACE(sheet.name);
        ASSERT_TRUE(writer.encode(sheet.image, png));
        const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ASSERT_GT(png.size(), 8u + 25u);
        EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
        EXPECT_EQ(chunk_types(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        EXPECT_EQ(u32(&png[8]), 13u);
        EXPECT_EQ(u32(&png[16]), static_cast<std::uint32_t>(sheet.image.cols));
        EXPECT_EQ(u32(&png[20]), static_cast<std::uint32_t>(sheet.image.rows));
        // 8 bits per sample, colour with alpha, deflate, adaptive filtering, no interlace.
        EXPECT_EQ(std::vector<unsigned char>(png.begin() + 24, png.begin() + 29),
                  (std::vector<unsigned char>{8, 6, 0, 0, 0}));

        const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(decoded.type(), CV_8UC4);
        ASSERT_EQ(decoded.size(), sheet.image.size());
        EXPECT_EQ(cv::norm(decoded, sheet.image, cv::NORM_INF), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, PngWriterRoundTrip, ::testing::Values(PngFilter::none, PngFilter::sub, PngFilter::up),
                         [](const auto& info) {
                             return std::string(info.param == PngFilter::none  ? "none"
                                                : info.param == PngFilter::sub ? "sub"
                                                                               : "up");
                         });

TEST(PngWriter, ConvertedKitsAreSmallerThanTheImageLibrarysAndHoldTheSamePixels) {
    PngWriter ours;
    std::vector<unsigned char> a, b;
    for (unsigned seed : {1u, 2u, 3u}) {
        const cv::Mat sheet = converted_kit(seed);
        ASSERT_TRUE(ours.encode(sheet, a));
        ASSERT_TRUE(cv::imencode(".png", sheet, b));
        EXPECT_LT(a.size(), b.size());
        EXPECT_EQ(cv::norm(cv::imdecode(a, cv::IMREAD_UNCHANGED), cv::imdecode(b, cv::IMREAD_UNCHANGED), cv::NORM_INF),
                  0.0);
    }
}

TEST(PngWriter, EmptiesTheOutputFirst) {
    PngWriter writer;
    std::vector<unsigned char> png(100, 0xAB);
    ASSERT_TRUE(writer.encode(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(1)), png));
    const std::vector<unsigned char> again = png;
    ASSERT_TRUE(writer.encode(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(1)), png));
    EXPECT_EQ(png, again) << "a second encode must not keep anything of the first";
}

TEST(PngWriter, RefusesOtherImageTypes) {
    PngWriter writer;
    std::vector<unsigned char> png;
    EXPECT_THROW(writer.encode(cv::Mat(2, 2, CV_8UC3), png), cv::Exception);
}

// A writer reused from sheet to sheet writes the very bytes a fresh one writes: the bytes
// of a converted kit never depend on which kits the same worker converted before it.
TEST(PngWriter, AReusedWriterWritesTheBytesOfAFreshOne) {
    const std::vector<Sheet> all = sheets();
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        PngWriter reused(level);
        std::vector<unsigned char> again, fresh;
        for (int round = 0; round < 2; ++round) {
            for (const Sheet& sheet : all) {
                ASSERT_TRUE(reused.encode(sheet.image, again));
                ASSERT_TRUE(PngWriter(level).encode(sheet.image, fresh));
                EXPECT_EQ(again, fresh) << sheet.name << " in round " << round;
            }
        }
    }
}

// The bytes of a sheet never depend on where the writer's memory lies. igzip once took the
// hash of a stream's third byte from the address of its stream object, so whether those
// bytes were found again later depended on the address. Here they come back once, in short
// sheets (few hash slots) that compress well otherwise; sixteen writers alive at once lie
// at as many addresses, and every sheet must come out the same from each.
TEST(PngWriter, TheBytesDoNotDependOnWhereTheWriterLies) {
    std::vector<PngWriter> writers(16);
    std::vector<unsigned char> first, png;
    cv::RNG random(2026);
    for (int round = 0; round < 256; ++round) {
        // Row 0 as filtered: the filter type, then the pixels' bytes 1 2 3 ...; bytes 2 to
        // 5 come back at 26 to 29, after a byte unlike byte 1; grey after byte 30.
        std::vector<unsigned char> bytes(100, 7);
        for (int i = 0; i < 30; ++i) bytes[std::size_t(i)] = static_cast<unsigned char>(random.uniform(8, 256));
        std::copy(bytes.begin() + 1, bytes.begin() + 5, bytes.begin() + 25);
        bytes[24] = static_cast<unsigned char>(bytes[0] + 1);
        cv::Mat sheet(1, 25, CV_8UC4);
        for (int x = 0; x < sheet.cols; ++x) {
            const unsigned char* p = &bytes[4 * std::size_t(x)];
            sheet.at<cv::Vec4b>(0, x) = cv::Vec4b(p[2], p[1], p[0], p[3]);  // stored as red green blue alpha
        }
        first.clear();
        for (PngWriter& writer : writers) {
            ASSERT_TRUE(writer.encode(sheet, png));
            if (first.empty()) first = png;
            ASSERT_EQ(png, first) << "sheet " << round << ", writer " << (&writer - writers.data());
        }
        ASSERT_EQ(cv::norm(cv::imdecode(first, cv::IMREAD_UNCHANGED), sheet, cv::NORM_INF), 0.0);
    }
}

TEST(PngWriter, EveryLevelRoundTrips) {
    const cv::Mat sheet = converted_kit(4);
    std::vector<unsigned char> png;
    for (int level : {0, 1, 2, 3}) {
        SCOPED_TRACE(level);
        PngWriter writer(level);
        ASSERT_TRUE(writer.encode(sheet, png));
        EXPECT_EQ(cv::norm(cv::imdecode(png, cv::IMREAD_UNCHANGED), sheet, cv::NORM_INF), 0.0);
    }
}

TEST(PngWriter, ALevelIgzipLacksIsRefused) {
    const cv::Mat sheet = converted_kit(4);
    std::vector<unsigned char> png;
    for (int level : {-1, 4}) {
        PngWriter writer(level);
        png.assign(10, 1);
        EXPECT_FALSE(writer.encode(sheet, png)) << level;
        EXPECT_TRUE(png.empty()) << level;
    }
}

// libpng's own reading of `png`, straight from its simplified interface, in our channel order.
cv::Mat libpng_decode(const std::vector<unsigned char>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    cv::Mat out(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC4);
    if (!png_image_finish_read(&image, nullptr, out.data, 0, nullptr)) return {};
    return out;
}

std::vector<unsigned char> encoded(const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(".png", image, bytes));
    return bytes;
}

// Every kind of kit a run meets, converted the way a run converts it: the written sheet
// decodes to the sheet's pixels in the image library, in libpng itself and in our reader.
TEST(PngWriter, SheetsOfEveryKindOfKitDecodeAlikeInTheImageLibraryLibpngAndOurReader) {
    test::TempDir dir;
    factory::write_png(dir / "template.png", factory::make_template());
    factory::make_format_kits(dir / "formats");
    std::vector<std::pair<std::string, std::vector<unsigned char>>> kits = {
        {"grainy", encoded(factory::make_kit(1))},
        {"smooth", encoded(factory::make_kit(2, false))},
        {"palette", factory::palette_png_kit(3)},
        {"noise (stored blocks)", encoded(noise(512, 512, 8))},
    };
    for (const char* name : {"png-kit", "png16-kit", "tiff-kit", "webp-kit", "jp2-kit"}) {
        const std::string bytes = test::read_bytes(dir / "formats" / (std::string(name) + ".png"));
        kits.emplace_back(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    TemplateSheet sheet(dir / "template.png");
    KitBuffers buffers;
    PngReader reader;
    for (const auto& [name, bytes] : kits) {
        SCOPED_TRACE(name);
        buffers.file.assign(bytes.begin(), bytes.end());
        ASSERT_EQ(prepare_kit_bytes(name, sheet, buffers).outcome, KitOutcome::converted);
        const cv::Mat& expected = buffers.img1;
        EXPECT_EQ(cv::norm(cv::imdecode(buffers.png, cv::IMREAD_UNCHANGED), expected, cv::NORM_INF), 0.0);
        const cv::Mat by_libpng = libpng_decode(buffers.png);
        ASSERT_EQ(by_libpng.size(), expected.size());
        EXPECT_EQ(cv::norm(by_libpng, expected, cv::NORM_INF), 0.0);
        cv::Mat ours;
        ASSERT_TRUE(reader.decode(buffers.png.data(), buffers.png.size(), ours));
        EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0);
    }
}

#ifdef VARNICK_PNGCHECK
TEST(PngWriter, PassesAnIndependentValidator) {
    test::TempDir dir;
    PngWriter writer;
    std::vector<unsigned char> png;
    for (const Sheet& sheet : sheets()) {
        ASSERT_TRUE(writer.encode(sheet.image, png));
        const fs::path file = dir / (std::string(sheet.name) + ".png");
        test::write_bytes(file, std::string(png.begin(), png.end()));
        const std::string command = std::string(VARNICK_PNGCHECK) + " -q '" + file.string() + "' > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "pngcheck refuses " << sheet.name;
    }
}
#endif

}  // namespace
}  // namespace varnick
