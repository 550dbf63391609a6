#include "png/reader.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "kit/kit_texture.hpp"
#include "kit_factory.hpp"

namespace varnick {
namespace {

using Bytes = std::vector<unsigned char>;

cv::Mat noise(int rows, int cols, unsigned seed) {
    cv::Mat m(rows, cols, CV_8UC4);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Smooth in both directions, so that every predictor has something to predict.
cv::Mat gradients(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC4);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uchar>(x), static_cast<uchar>(y), static_cast<uchar>(x * y),
                                              static_cast<uchar>(255 - x - y));
        }
    }
    return m;
}

struct Image {
    const char* name;
    cv::Mat pixels;
};

std::vector<Image> images() {
    return {
        {"kit", factory::make_kit(3)},
        {"flat_kit", factory::make_kit(4, false)},
        {"noise", noise(512, 512, 9)},
        {"gradients", gradients(64, 300)},
        {"all_255", cv::Mat(16, 16, CV_8UC4, cv::Scalar::all(255))},
        {"one_pixel", noise(1, 1, 2)},
        {"one_column", noise(9, 1, 5)},
        {"odd_shape", noise(7, 3, 4)},
        // Rows done four pixels at a time, then one left over.
        {"thirteen_wide", gradients(6, 13)},
    };
}

struct Layout {
    const char* name;
    factory::PngLayout layout;
};

factory::PngLayout with(const std::function<void(factory::PngLayout&)>& change) {
    factory::PngLayout layout;
    change(layout);
    return layout;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Layout> layouts() {
    return {
        {"every_filter_in_turn", {}},
        {"none", with([](auto& l) { l.filters = {0}; })},
        {"sub", with([](auto& l) { l.filters = {1}; })},
        {"up", with([](auto& l) { l.filters = {2}; })},
        {"average", with([](auto& l) { l.filters = {3}; })},
        {"paeth", with([](auto& l) { l.filters = {4}; })},
        {"stored_blocks", with([](auto& l) { l.zlib_level = 0; })},
        {"best_compression", with([](auto& l) { l.zlib_level = 9; })},
        // As the image library writes PNGs: zlib's run lengths (distance 1 only), level 1.
        {"run_lengths", with([](auto& l) { l.zlib_level = 1, l.zlib_strategy = 3; })},
        {"huffman_only", with([](auto& l) { l.zlib_strategy = 2; })},
        {"fixed_codes", with([](auto& l) { l.zlib_strategy = 4; })},
        {"data_in_8192_byte_chunks", with([](auto& l) { l.chunk_size = 8192; })},
        {"data_in_one_byte_chunks", with([](auto& l) { l.chunk_size = 1; })},
        // Chunks that say how to show the pixels, never what they are. tRNS does not
        // belong to colour with alpha: decoders drop it.
        {"ancillary_chunks", with([](auto& l) {
             l.before_data = {{"gAMA", {0, 0, 0xB1, 0x8F}},
                              {"sRGB", {0}},
                              {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}},
                              {"tEXt", text(std::string("Software") + '\0' + "Varnick tests")},
                              {"tRNS", {0, 1, 0, 2, 0, 3}},
                              {"prIv", {1, 2, 3}}};
             l.after_data = {{"tIME", {0x07, 0xEA, 12, 15, 13, 0, 0}}, {"zzZz", {}}};
         })},
    };
}

// The reader must give exactly the image library's pixels for every file it takes.
TEST(PngReader, TakesEveryOrdinaryColourWithAlphaPngAndGivesTheImageLibrarysPixels) {
    PngReader reader;
    cv::Mat out;
    for (const Image& image : images()) {
        for (const Layout& layout : layouts()) {
            SCOPED_TRACE(std::string(image.name) + " / " + layout.name);
            const Bytes png = factory::encode_png(image.pixels, layout.layout);
            const cv::Mat library = cv::imdecode(png, cv::IMREAD_UNCHANGED);
            ASSERT_EQ(library.type(), CV_8UC4);
            ASSERT_EQ(cv::norm(library, image.pixels, cv::NORM_INF), 0.0) << "the test's file is wrong";

            ASSERT_TRUE(reader.decode(png.data(), png.size(), out));
            ASSERT_EQ(out.type(), CV_8UC4);
            ASSERT_EQ(out.size(), image.pixels.size());
            EXPECT_EQ(cv::norm(out, image.pixels, cv::NORM_INF), 0.0);
        }
    }
}

TEST(PngReader, TakesTheSheetsOurWriterWrites) {
    PngReader reader;
    cv::Mat sheet = factory::make_template();
    paste_pieces(factory::make_kit(5), sheet);
    for (PngFilter filter : {PngFilter::none, PngFilter::sub, PngFilter::up}) {
        PngWriter writer(1, filter);
        Bytes png;
        ASSERT_TRUE(writer.encode(sheet, png));
        cv::Mat out;
        ASSERT_TRUE(reader.decode(png.data(), png.size(), out));
        EXPECT_EQ(cv::norm(out, sheet, cv::NORM_INF), 0.0);
    }
}

// --- Files the reader leaves to the image library ---------------------------------------

// Where the chunk of `type` starts (its length field); the first one.
std::size_t chunk_at(const Bytes& png, const char* type) {
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + factory::get_png_u32(&png[at])) {
        if (std::equal(type, type + 4, png.begin() + static_cast<long>(at) + 4)) return at;
    }
    ADD_FAILURE() << "no chunk " << type;
    return 0;
}

Bytes header_changed(std::size_t offset, unsigned char value) {
    Bytes png = factory::encode_png(noise(8, 8, 1));
    png[8 + 8 + offset] = value;
    factory::fix_png_checksums(png);
    return png;
}

// A single IDAT holding `stream`, which replaces the image data of an image of `rows` x
// `cols` (8 x 8 unless given).
Bytes with_stream(const Bytes& stream, int rows = 8, int cols = 8) {
    factory::PngLayout layout;
    layout.filters = {0};
    Bytes png = factory::encode_png(noise(rows, cols, 1), layout);
    const std::size_t at = chunk_at(png, "IDAT");
    const std::uint32_t length = factory::get_png_u32(&png[at]);
    Bytes out(png.begin(), png.begin() + static_cast<long>(at));
    factory::put_png_chunk(out, "IDAT", stream);
    out.insert(out.end(), png.begin() + static_cast<long>(at + 12 + length), png.end());
    return out;
}

Bytes deflated(const Bytes& raw, int window_bits = 15) { return factory::zlib_stream(raw, 6, 0, window_bits); }

// The rows of an 8 x 8 image, each with filter type `filter`.
Bytes rows(int count, unsigned char filter = 0) {
    Bytes raw;
    for (int y = 0; y < count; ++y) {
        raw.push_back(filter);
        for (int i = 0; i < 32; ++i) raw.push_back(static_cast<unsigned char>(y * 32 + i));
    }
    return raw;
}

using png_bytes::Refusal;

struct Refused {
    const char* name;
    Bytes bytes;
    Refusal why;
};

std::vector<Refused> files_left_to_the_library() {
    const Bytes good = factory::encode_png(noise(8, 8, 1));
    std::vector<Refused> files;
    auto add = [&](const char* name, Bytes bytes, Refusal why) { files.push_back({name, std::move(bytes), why}); };
    auto changed = [&](const std::function<void(Bytes&)>& change) {
        Bytes b = good;
        change(b);
        return b;
    };
    auto re_encoded = [](int flags_or_type, const cv::Mat& m) {
        Bytes out;
        cv::imencode(".png", m, out, {cv::IMWRITE_PNG_COMPRESSION, flags_or_type});
        return out;
    };

    add("empty", {}, Refusal::not_a_png);
    add("signature_only", Bytes(good.begin(), good.begin() + 8), Refusal::cut_short);
    add("not_a_png", text("GIF89a and then some"), Refusal::not_a_png);
    add("wrong_signature", changed([](Bytes& b) { b[1] = 'p'; }), Refusal::not_a_png);
    for (std::size_t cut : {12u, 30u, 40u})
        add("cut_short", Bytes(good.begin(), good.begin() + static_cast<long>(cut)), Refusal::cut_short);
    add("no_iend", Bytes(good.begin(), good.end() - 12), Refusal::cut_short);
    add("last_byte_missing", Bytes(good.begin(), good.end() - 1), Refusal::cut_short);
    add("header_checksum_wrong", changed([](Bytes& b) { b[29] ^= 1; }), Refusal::checksum_wrong);
    add("data_checksum_wrong", changed([&](Bytes& b) { b[chunk_at(b, "IEND") - 1] ^= 1; }), Refusal::checksum_wrong);
    add("end_checksum_wrong", changed([](Bytes& b) { b.back() ^= 1; }), Refusal::checksum_wrong);
    add("pixel_bit_flipped", changed([&](Bytes& b) {
            const std::size_t at = chunk_at(b, "IDAT");
            b[at + 8 + factory::get_png_u32(&b[at]) / 2] ^= 0x10;
            factory::fix_png_checksums(b);
        }),
        Refusal::stream_invalid);
    add("sixteen_bit", re_encoded(1, cv::Mat(8, 8, CV_16UC4, cv::Scalar::all(700))), Refusal::not_rgba8);
    add("colour_without_alpha", re_encoded(1, cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(7))), Refusal::not_rgba8);
    add("grey", re_encoded(1, cv::Mat(8, 8, CV_8UC1, cv::Scalar::all(7))), Refusal::not_rgba8);
    add("interlaced", header_changed(12, 1), Refusal::not_rgba8);
    add("unknown_compression", header_changed(10, 1), Refusal::not_rgba8);
    add("unknown_filter_method", header_changed(11, 1), Refusal::not_rgba8);
    add("zero_width", header_changed(3, 0), Refusal::header_invalid);
    add("larger_than_the_reader_takes", factory::encode_png(cv::Mat(1025, 1024, CV_8UC4, cv::Scalar::all(1))),
        Refusal::too_large);
    add(
        "palette_in_colour_with_alpha",
        [] {
            factory::PngLayout l;
            l.before_data = {{"PLTE", {1, 2, 3}}};
            return factory::encode_png(noise(8, 8, 1), l);
        }(),
        Refusal::critical_chunk);
    add(
        "unknown_critical_chunk",
        [] {
            factory::PngLayout l;
            l.before_data = {{"ABCD", {1}}};
            return factory::encode_png(noise(8, 8, 1), l);
        }(),
        Refusal::critical_chunk);
    add(
        "chunk_type_not_letters",
        [] {
            factory::PngLayout l;
            l.before_data = {{"a1cd", {1}}};
            return factory::encode_png(noise(8, 8, 1), l);
        }(),
        Refusal::type_not_letters);
    add(
        "data_split_by_another_chunk",
        [] {
            factory::PngLayout l;
            l.chunk_size = 20;
            Bytes png = factory::encode_png(noise(8, 8, 1), l);
            const std::size_t second = chunk_at(png, "IDAT") + 12 + 20;
            Bytes text_chunk;
            factory::put_png_chunk(text_chunk, "tEXt", text(std::string("a") + '\0' + "b"));
            png.insert(png.begin() + static_cast<long>(second), text_chunk.begin(), text_chunk.end());
            return png;
        }(),
        Refusal::data_split);
    add(
        "end_before_any_data",
        [] {
            Bytes png = factory::encode_png(noise(8, 8, 1));
            const std::size_t at = chunk_at(png, "IDAT");
            png.erase(png.begin() + static_cast<long>(at), png.end() - 12);
            return png;
        }(),
        Refusal::no_data);
    add("filter_type_5", with_stream(deflated(rows(8, 5))), Refusal::filter_invalid);
    add("rows_missing", with_stream(deflated(rows(7))), Refusal::rows_missing);
    add("rows_too_many", with_stream(deflated(rows(9))), Refusal::rows_too_many);
    add("small_window", with_stream(deflated(rows(8), 9)), Refusal::not_zlib_32k);
    add(
        "stream_checksum_wrong",
        [] {
            Bytes stream = deflated(rows(8));
            stream.back() ^= 1;
            return with_stream(stream);
        }(),
        Refusal::stream_invalid);
    add(
        "bytes_after_the_stream",
        [] {
            Bytes stream = deflated(rows(8));
            stream.push_back(0);
            return with_stream(stream);
        }(),
        Refusal::bytes_after_stream);
    add(
        "raw_deflate_without_zlib_header",
        [] {
            Bytes stream = deflated(rows(8), -15);
            return with_stream(stream);
        }(),
        Refusal::not_zlib_32k);
    add("empty_data", with_stream({}), Refusal::not_zlib_32k);
    return files;
}

TEST(PngReader, LeavesEveryOtherFileToTheImageLibraryWithNothingDecoded) {
    PngReader reader;
    for (const Refused& file : files_left_to_the_library()) {
        SCOPED_TRACE(file.name);
        cv::Mat out(4, 4, CV_8UC4, cv::Scalar::all(9));  // an earlier image must not survive
        EXPECT_FALSE(reader.decode(file.bytes.data(), file.bytes.size(), out));
        EXPECT_EQ(reader.refusal(), file.why);
        EXPECT_TRUE(out.empty());
    }
}

// The choice of codecs changes which code decodes and encodes, never the pixels: a kit
// prepared with the image library's reader and writer gives the sheet ours give.
TEST(PngReader, TheImageLibrarysCodecsGiveTheSameSheetAsOurs) {
    const Bytes kit = factory::encode_png(factory::make_kit(3));
    const auto template_path = std::filesystem::temp_directory_path() / "varnick-codec-template.png";
    factory::write_png(template_path, factory::make_template());
    std::vector<cv::Mat> sheets;
    for (const CodecChoice choice : {CodecChoice{true, true}, CodecChoice{false, false}}) {
        TemplateSheet sheet(template_path);
        KitBuffers buffers(choice);
        buffers.file = kit;
        ASSERT_EQ(prepare_kit_bytes("kit", sheet, buffers).outcome, KitOutcome::converted);
        sheets.push_back(cv::imdecode(buffers.png, cv::IMREAD_UNCHANGED));
    }
    std::filesystem::remove(template_path);
    ASSERT_EQ(sheets[0].size(), sheets[1].size());
    EXPECT_EQ(cv::norm(sheets[0], sheets[1], cv::NORM_INF), 0.0);
}

// --- Streams that zlib refuses and libdeflate takes --------------------------------------

// Writes a deflate stream bit by bit, as RFC 1951 lays it out: Huffman codes from their
// most significant bit, everything else from the least.
class BitWriter {
public:
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1);
    }
    // A literal byte in the fixed Huffman code.
    void literal(unsigned char byte) { byte < 144 ? code(0x30 + byte, 8) : code(0x190 + byte - 144, 9); }
    Bytes finish() { return out_; }

private:
    void put(std::uint32_t bit) {
        if (used_ == 0) out_.push_back(0);
        out_.back() = static_cast<unsigned char>(out_.back() | (bit << used_));
        used_ = (used_ + 1) % 8;
    }
    Bytes out_;
    int used_ = 0;
};

Bytes zlib_wrapped(const Bytes& deflate, const Bytes& raw) {
    Bytes out(deflate.size() + 2);
    out[0] = 0x78;  // deflate with a 32 KB window, no dictionary
    out[1] = 0x01;
    std::copy(deflate.begin(), deflate.end(), out.begin() + 2);
    factory::put_png_u32(out, static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
    return out;
}

// What libdeflate does by design, and our reader therefore too: in a block with the fixed
// Huffman code, distance code 30, which RFC 1951 reserves and zlib refuses ("invalid
// distance code"), counts as code 29 (24577 and 13 extra bits). A PNG whose stream uses it
// is decoded by our reader and refused by the image library. Should a new libdeflate
// refuse it, the README's note on this departure must go.
TEST(PngReader, TakesAReservedDistanceCodeAsLibdeflateDoesWhereTheImageLibraryRefuses) {
    constexpr int kRows = 64, kCols = 128, kRow = 1 + 4 * kCols;
    constexpr int kDistance = 48 * kRow;  // 24624: rows 48 and on repeat rows 0 and on
    Bytes raw(static_cast<std::size_t>(kRows * kRow));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = i % kRow == 0 ? 0 : static_cast<unsigned char>((i * 7 + i / kRow) & 0xff);
    }
    for (std::size_t i = kDistance; i < raw.size(); ++i) raw[i] = raw[i - kDistance];

    BitWriter w;
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed Huffman code
    for (int i = 0; i < kDistance; ++i) w.literal(raw[static_cast<std::size_t>(i)]);
    w.code(285 - 280 + 0xc0, 8);    // length 258
    w.code(30, 5);                  // distance code 30 ...
    w.bits(kDistance - 24577, 13);  // ... read as code 29: 24577 + 47
    for (std::size_t i = kDistance + 258; i < raw.size(); ++i) w.literal(raw[i]);
    w.code(0, 7);  // end of block
    const Bytes png = with_stream(zlib_wrapped(w.finish(), raw), kRows, kCols);

    EXPECT_TRUE(cv::imdecode(png, cv::IMREAD_UNCHANGED).empty()) << "zlib now takes distance code 30";
    PngReader reader;
    cv::Mat out;
    ASSERT_TRUE(reader.decode(png.data(), png.size(), out)) << "libdeflate now refuses distance code 30";
    ASSERT_EQ(out.size(), cv::Size(kCols, kRows));
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kCols; ++x) {
            const unsigned char* p = &raw[static_cast<std::size_t>(y * kRow + 1 + 4 * x)];
            ASSERT_EQ(out.at<cv::Vec4b>(y, x), cv::Vec4b(p[2], p[1], p[0], p[3])) << "row " << y << ", column " << x;
        }
    }
}

// A reused reader keeps memory between files; what it gives must never depend on what it
// read before.
TEST(PngReader, OneReaderOverManyFilesGivesWhatAFreshReaderGives) {
    // Every refused file after a taken one, images of several sizes in turn, the image
    // data in one chunk and in many, inflated by each decoder in turn (run lengths, as
    // the image library writes them, go to the other one).
    const auto refused = files_left_to_the_library();
    const auto pictures = images();
    factory::PngLayout split;
    split.chunk_size = 4096;
    factory::PngLayout run_lengths;
    run_lengths.zlib_level = 1;
    run_lengths.zlib_strategy = 3;
    const factory::PngLayout in_turn[] = {factory::PngLayout{}, split, run_lengths};
    std::vector<Bytes> files;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        const cv::Mat& pixels = pictures[i % pictures.size()].pixels;
        files.push_back(factory::encode_png(pixels, in_turn[(i + i / pictures.size()) % 3]));
        files.push_back(refused[i].bytes);
    }
    PngReader reused;
    cv::Mat kept;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        PngReader fresh;
        cv::Mat expected;
        const bool taken = fresh.decode(files[i].data(), files[i].size(), expected);
        ASSERT_EQ(reused.decode(files[i].data(), files[i].size(), kept), taken);
        ASSERT_EQ(kept.size(), expected.size());
        if (taken) {
            EXPECT_EQ(cv::norm(kept, expected, cv::NORM_INF), 0.0);
        }
    }
}

}  // namespace
}  // namespace varnick
