/*
 * Holds decoded_shape to the size and channel count that cv::imdecode gives for the same bytes,
 * over PNGs that make_png assembles chunk by chunk, one for each PngForm and size. The expected
 * shape is never written down, so the image library stays the judge of odd tRNS forms. A second
 * test cuts or alters good files and expects no shape from them.
 */
#include "png/decoded_shape.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <opencv2/imgcodecs.hpp>

#include "kit_factory.hpp"

namespace varnick {
namespace {

struct PngForm {
    const char* name;
    int colour_type, depth;
    std::vector<unsigned char> trns;  // empty: no tRNS chunk
    bool trns_before_palette = false;
};

// GoogleTest finds this by the argument's namespace and uses it to print the parameter, so it must
// stay beside PngForm.
void PrintTo(const PngForm& form, std::ostream* out) { *out << form.name; }

// Every colour type, bit depth and tRNS form can be made this way; the image library
// writes only some of them.
std::vector<unsigned char> make_png(const PngForm& form, int width, int height) {
    // Samples per pixel, indexed by PNG colour type; types 1 and 5 do not exist, hence their
    // zeros.
    static const int samples[] = {1, 0, 3, 1, 2, 0, 4};
    const int bits = samples[form.colour_type] * form.depth;
    // One filter byte, then the pixels rounded up to whole bytes: 37 pixels of 4 bits are 148
    // bits, so 1 + 155 / 8 = 20 bytes.
    const std::size_t row = 1 + (static_cast<std::size_t>(width) * bits + 7) / 8;
    // Zeros serve every form: filter type none, then black samples or palette index 0, which the
    // palette below has.
    std::vector<unsigned char> raw(row * height, 0);
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(raw.size())));
    // The room available on the way in, the compressed length on the way out; compressBound makes
    // the room enough for any input.
    uLongf packed_size = packed.size();
    compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packed_size);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    factory::put_png_u32(ihdr, static_cast<std::uint32_t>(width));
    factory::put_png_u32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(),
                {static_cast<unsigned char>(form.depth), static_cast<unsigned char>(form.colour_type), 0, 0, 0});
    factory::put_png_chunk(png, "IHDR", ihdr);
    // An ancillary chunk that has to be stepped over. Its 15 bytes (12 of framing, 3 of data) are
    // counted on by the offsets in the fallback test.
    factory::put_png_chunk(png, "tEXt", {'K', 0, 'v'});
    if (form.trns_before_palette) factory::put_png_chunk(png, "tRNS", form.trns);
    // Four entries of three bytes, so a tRNS of five alphas is one too long.
    if (form.colour_type == 3) factory::put_png_chunk(png, "PLTE", std::vector<unsigned char>(3 * 4, 200));
    if (!form.trns.empty() && !form.trns_before_palette) factory::put_png_chunk(png, "tRNS", form.trns);
    factory::put_png_chunk(png, "IDAT", packed);
    factory::put_png_chunk(png, "IEND", {});
    return png;
}

class DecodedShapeOfEveryForm : public ::testing::TestWithParam<PngForm> {};

TEST_P(DecodedShapeOfEveryForm, GivesTheShapeThatAFullDecodeGives) {
    for (const cv::Size size : {cv::Size(512, 512), cv::Size(1024, 512), cv::Size(37, 600)}) {
        const std::vector<unsigned char> png = make_png(GetParam(), size.width, size.height);
        // Unchanged, as the default flag would turn every form into three channels.
        const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(decoded.empty()) << GetParam().name;
        const auto shape = decoded_shape(png.data(), png.size());
        ASSERT_TRUE(shape.has_value()) << GetParam().name;
        EXPECT_EQ(shape->cols, decoded.cols);
        EXPECT_EQ(shape->rows, decoded.rows);
        EXPECT_EQ(shape->channels, decoded.channels()) << GetParam().name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, DecodedShapeOfEveryForm,
                         ::testing::Values(PngForm{"rgba", 6, 8, {}}, PngForm{"rgba16", 6, 16, {}},
                                           PngForm{"rgb", 2, 8, {}}, PngForm{"rgb16", 2, 16, {}},
                                           PngForm{"rgb_trns", 2, 8, {0, 1, 0, 2, 0, 3}},
                                           PngForm{"rgb_bad_trns", 2, 8, {0, 1}}, PngForm{"palette", 3, 8, {}},
                                           PngForm{"palette4", 3, 4, {}}, PngForm{"palette_trns", 3, 8, {0, 128}},
                                           PngForm{"palette_trns_too_long", 3, 8, std::vector<unsigned char>(5, 9)},
                                           PngForm{"palette_trns_before_plte", 3, 8, {0}, true},
                                           PngForm{"grey", 0, 8, {}}, PngForm{"grey1", 0, 1, {}},
                                           PngForm{"grey16", 0, 16, {}}, PngForm{"grey_trns", 0, 8, {0, 5}},
                                           PngForm{"grey_alpha", 4, 8, {}}, PngForm{"grey_alpha16", 4, 16, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodedShapeFallback, LeavesAnythingNotCleanToTheFullDecode) {
    const std::vector<unsigned char> good = make_png({"rgba", 6, 8, {}}, 1024, 512);
    ASSERT_TRUE(decoded_shape(good.data(), good.size()).has_value());

    // Each change works on a fresh copy of the good file, so no damage carries over to the next
    // check.
    auto broken = [&](const std::function<void(std::vector<unsigned char>&)>& change) {
        std::vector<unsigned char> png = good;
        change(png);
        return decoded_shape(png.data(), png.size()).has_value();
    };
    EXPECT_FALSE(broken([](auto& p) { p.resize(20); }));           // cut inside the header
    EXPECT_FALSE(broken([](auto& p) { p[0] = 0; }));               // no PNG signature
    // Signature 8, length 4, type 4 and header data 13 put the checksum's first byte at 29.
    EXPECT_FALSE(broken([](auto& p) { p[29] ^= 1; }));             // header checksum wrong
    EXPECT_FALSE(broken([](auto& p) { p[24] = 7; }));              // impossible bit depth
    EXPECT_FALSE(broken([](auto& p) { p.resize(8 + 25 + 10); }));  // cut before the image data
    EXPECT_FALSE(decoded_shape(nullptr, 0).has_value());
    // One bit per pixel keeps this very wide row at 125002 bytes before compression.
    const std::vector<unsigned char> huge = make_png({"grey1", 0, 1, {}}, 1000001, 1);
    EXPECT_FALSE(decoded_shape(huge.data(), huge.size()).has_value());  // wider than the decoder allows
    const std::vector<unsigned char> no_palette = make_png({"palette", 3, 8, {}}, 8, 8);
    // Keeps signature (8), IHDR (25) and tEXt (15), then skips the 24 bytes of PLTE: 12 of framing
    // and 12 of colours. What is left is a palette image without its palette, its other chunks
    // whole. A change to the chunks make_png writes before PLTE, or to the palette's size, moves
    // these offsets.
    std::vector<unsigned char> stripped(no_palette.begin(), no_palette.begin() + 8 + 25 + 15);
    stripped.insert(stripped.end(), no_palette.begin() + 8 + 25 + 15 + 24, no_palette.end());
    EXPECT_FALSE(decoded_shape(stripped.data(), stripped.size()).has_value());
}

}  // namespace
}  // namespace varnick
