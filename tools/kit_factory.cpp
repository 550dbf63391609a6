/*
 * Draws synthetic kits from seeded random numbers and turns them into files and byte buffers for
 * trying out image readers: ordinary pictures, PNGs with a chosen inner layout, palette images,
 * headers that claim huge sizes, and fuzzer seeds. Pixels come largely from make_kit and go to
 * OpenCV's encoders for plain files, to libpng for palettes, or to encode_png where filters,
 * compression and chunk split must be set. encode_png filters the rows, compresses them with
 * zlib_stream and frames the result with put_png_chunk, which write_png_bomb shares. No changing
 * state outlives a call, so a seed's picture does not depend on earlier calls. Within
 * make_fuzz_seeds order matters, as the batch inputs are built from kit images written before
 * them.
 */
#include "kit_factory.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace varnick::factory {

namespace fs = std::filesystem;

cv::Mat make_template() { return cv::Mat(512, 1024, CV_8UC4, kTemplateColour); }

// One generator feeds the background, then the region colours, then the grain, so adding a region
// or another draw changes the picture of every seed. The multiplication wraps in unsigned
// arithmetic and spreads neighbouring seeds apart; seed 0 starts the generator at 1.
cv::Mat make_kit(unsigned seed, bool grain) {
    cv::RNG rng(seed * 2654435761u + 1);
    auto colour = [&] { return cv::Scalar(rng.uniform(40, 230), rng.uniform(40, 230), rng.uniform(40, 230), 255); };
    cv::Mat kit(512, 512, CV_8UC4, colour());
    struct Region {
        cv::Rect rect;
        const char* label;
    };
    // Order counts: "U" lies inside "SHIRT" and must be painted after it or it would vanish. The
    // rectangles do not cover the whole kit; the strip from x 482 and y 221 down to y 323 keeps
    // the background colour.
    const Region regions[] = {
        {{0, 0, 482, 323}, "SHIRT"}, {{389, 323, 123, 189}, "SOCKS"}, {{0, 323, 389, 189}, "SLEEVES"},
        {{482, 180, 30, 41}, "C"},   {{482, 0, 30, 180}, "COL"},      {{140, 208, 44, 43}, "U"},
    };
    for (const Region& region : regions) {
        kit(region.rect).setTo(colour());
        // putText takes the bottom left of the text, so the label's baseline sits at most 40
        // pixels down and at least 4 above the region's lower edge: 40 in "SHIRT", 37 in the
        // 41-pixel-high "C".
        cv::putText(kit, region.label, region.rect.tl() + cv::Point(4, std::min(region.rect.height - 4, 40)),
                    cv::FONT_HERSHEY_SIMPLEX, region.rect.width > 100 ? 1.2 : 0.4, cv::Scalar(255, 255, 255, 255), 2);
    }
    // A weave of stripes and grain, as real kits have.
    for (int y = 0; y < kit.rows; ++y) {
        auto* row = kit.ptr<cv::Vec4b>(y);
        for (int x = 0; x < kit.cols; ++x) {
            // Squares of 8 x 8 pixels alternate between 0 and 12, and grain adds 0 to 5, so at
            // most 17 is taken off. Region colours start at 40 or more and therefore never reach
            // black. One shade serves all three colour channels, and alpha is left at 255.
            int shade = ((x / 8 + y / 8) % 2) * 12 + (grain ? rng.uniform(0, 6) : 0);
            for (int c = 0; c < 3; ++c) row[x][c] = cv::saturate_cast<uchar>(row[x][c] - shade);
        }
    }
    return kit;
}

void write_png(const fs::path& path, const cv::Mat& image) {
    std::vector<unsigned char> png;
    // Encoding comes before any folder or file is made, so a picture that cannot be encoded leaves
    // nothing on disk.
    if (!cv::imencode(".png", image, png)) throw std::runtime_error("cannot encode " + path.string());
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open shows up here too: the stream is already in a failed state, and the write
    // above then does nothing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Shifts of 24, 16, 8 and 0 put the high byte first: 512 becomes 0, 0, 2, 0.
void put_png_u32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Needs four readable bytes at `p`. The casts come before the shifts because a byte of 128 or more
// moved up by 24 would not fit a signed int.
std::uint32_t get_png_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunks from just after the 8-byte signature, trusting each length field to find the
// next one. Chunk types are not looked at, so the walk goes on past IEND if more bytes follow.
void fix_png_checksums(std::vector<unsigned char>& png) {
    // A chunk takes at least 12 bytes: length, type and checksum, 4 each. The size test comes
    // first because `png.size() - 12` is unsigned and would wrap to a huge number for a shorter
    // buffer.
    for (std::size_t at = 8; png.size() >= 12 && at <= png.size() - 12;) {
        const std::uint32_t length = get_png_u32(&png[at]);
        // Compared by subtraction, so a length near the 32-bit limit cannot overflow a sum and
        // slip through. The bytes from here on stay as they are.
        if (length > png.size() - 12 - at) return;
        // The checksum covers the type and body but not the length, hence the start at +4 and the
        // 4 extra bytes. For an IHDR at 8 with length 13 it reads bytes 12 to 28, stores the
        // result at 29, and the next chunk starts at 33.
        const auto crc = static_cast<std::uint32_t>(crc32(0, &png[at + 4], 4 + length));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + std::size_t(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += 12 + std::size_t(length);
    }
}

// `type` must point to at least four characters; exactly four are copied. An empty body is fine
// and gives a 12-byte chunk, as for IEND.
void put_png_chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body) {
    put_png_u32(out, static_cast<std::uint32_t>(body.size()));
    // Taken after the length is appended, so that the checksum leaves the length out, as
    // fix_png_checksums does.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_png_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

namespace {

// Picks whichever neighbour is closest to left + above - upper_left. With left 10, above 20 and
// upper_left 12 the target is 18, the distances are 8, 2 and 6, and 20 is returned. Ties go to
// left, then above; a decoder repeats the same choice, so another tie order would spoil the
// pixels.
int paeth_predictor(int left, int above, int upper_left) {
    const int p = left + above - upper_left;
    const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - upper_left);
    if (pa <= pb && pa <= pc) return left;
    return pb <= pc ? above : upper_left;
}

}  // namespace

PngLayout::PngLayout() : filters{0, 1, 2, 3, 4} {}

// Compresses in a single call, so the input's size has to fit zlib's 32-bit counter. Throws when
// zlib refuses the settings or does not finish the stream.
std::vector<unsigned char> zlib_stream(const std::vector<unsigned char>& raw, int level, int strategy,
                                       int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) {
        throw std::runtime_error("cannot compress the image data");
    }
    // The bound is asked for after deflateInit2 because it depends on the settings given there.
    // With that much room one Z_FINISH call can complete the stream.
    std::vector<unsigned char> packed(deflateBound(&z, static_cast<uLong>(raw.size())));
    // zlib's input pointer is not const by default, but deflate only reads through it.
    z.next_in = const_cast<unsigned char*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&z, Z_FINISH);
    // Released before the status is checked, so the throw below does not leak zlib's memory.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("cannot compress the image data");
    // avail_out now holds the unused room, so this trims the buffer to the bytes really written.
    packed.resize(packed.size() - z.avail_out);
    return packed;
}

// Builds the raw image data as one filter byte plus the filtered pixels for each row, compresses
// it as one stream and only then cuts it into IDAT chunks, so the cuts may fall anywhere, even
// inside a row.
std::vector<unsigned char> encode_png(const cv::Mat& bgra, const PngLayout& layout) {
    CV_Assert(bgra.type() == CV_8UC4 && !layout.filters.empty());
    cv::Mat rgba;
    cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
    const std::size_t row_bytes = 4 * std::size_t(rgba.cols);
    std::vector<unsigned char> raw;
    // Stands in for the row above the first one, which the filters treat as zeros.
    const std::vector<unsigned char> zeros(row_bytes, 0);
    for (int y = 0; y < rgba.rows; ++y) {
        const unsigned char* row = rgba.ptr(y);
        const unsigned char* above = y > 0 ? rgba.ptr(y - 1) : zeros.data();
        const unsigned char filter = layout.filters[std::size_t(y) % layout.filters.size()];
        raw.push_back(filter);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // Predictions use the original bytes, not the filtered ones. "Left" is four bytes
            // back, the same channel of the previous pixel, and counts as 0 in the first pixel.
            const int left = i >= 4 ? row[i - 4] : 0;
            const int upper_left = i >= 4 ? above[i - 4] : 0;
            // Stays 0 for type 0 and for types outside 0-4, whose rows then hold plain bytes
            // behind the odd filter number.
            int predicted = 0;
            if (filter == 1) predicted = left;
            if (filter == 2) predicted = above[i];
            // Added as ints, so the sum keeps its ninth bit: 200 and 100 give 150.
            if (filter == 3) predicted = (left + above[i]) / 2;
            if (filter == 4) predicted = paeth_predictor(left, above[i], upper_left);
            // The difference is kept modulo 256. A byte of 5 predicted as 250 is stored as 11, and
            // a decoder gets 250 + 11 = 261, which is 5 again.
            raw.push_back(static_cast<unsigned char>(row[i] - predicted));
        }
    }
    const std::vector<unsigned char> packed =
        zlib_stream(raw, layout.zlib_level, layout.zlib_strategy, layout.window_bits);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put_png_u32(header, static_cast<std::uint32_t>(bgra.cols));
    put_png_u32(header, static_cast<std::uint32_t>(bgra.rows));
    // 8 bits per channel, colour type 6 (RGB with alpha), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_png_chunk(png, "IHDR", header);
    for (const auto& [type, body] : layout.before_data) put_png_chunk(png, type.c_str(), body);
    // With 40 compressed bytes and a chunk size of 16 the chunks hold 16, 16 and 8 bytes; the
    // std::min below shortens the last one.
    const std::size_t step = layout.chunk_size == 0 ? packed.size() : layout.chunk_size;
    for (std::size_t at = 0; at < packed.size(); at += step) {
        const auto from = packed.begin() + static_cast<long>(at);
        put_png_chunk(png, "IDAT", {from, from + static_cast<long>(std::min(step, packed.size() - at))});
    }
    for (const auto& [type, body] : layout.after_data) put_png_chunk(png, type.c_str(), body);
    put_png_chunk(png, "IEND", {});
    return png;
}

// Feeds the same row to the compressor `height` times and writes each piece of output at once, so
// memory use grows with the width and not with the height. The folder must already exist.
void write_png_bomb(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    // Chunks are written as they are made, so the pixels never sit in memory whole.
    std::vector<unsigned char> pending = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto flush = [&] {
        out.write(reinterpret_cast<const char*>(pending.data()), static_cast<std::streamsize>(pending.size()));
        pending.clear();
    };
    std::vector<unsigned char> header;
    put_png_u32(header, width);
    put_png_u32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_png_chunk(pending, "IHDR", header);

    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // One filter byte of 0 and zeroed pixels, whose alpha is therefore 0 as well. Reusing it is
    // right for every row because type 0 does not refer to the row above.
    const std::vector<unsigned char> row(1 + std::size_t(width) * 4, 0);
    std::vector<unsigned char> packed(1 << 20);
    // Runs once more than there are rows: the extra pass gives no input and asks zlib to finish
    // the stream.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t produced = packed.size() - z.avail_out;
            // zlib gathers input before it emits anything, so many rows yield no output; the test
            // keeps empty IDAT chunks out of the file. The first flush also carries the signature
            // and IHDR.
            if (produced > 0) {
                put_png_chunk(pending, "IDAT", {packed.begin(), packed.begin() + static_cast<long>(produced)});
                flush();
            }
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    put_png_chunk(pending, "IEND", {});
    flush();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void make_sample_uni(const fs::path& folder) {
    write_png(folder / "001 Lions FC" / "home.png", make_kit(1));
    write_png(folder / "001 Lions FC" / "away.png", make_kit(2));
    write_png(folder / "002 Harbour United" / "home.png", make_kit(3));
    write_png(folder / "002 Harbour United" / "gk" / "keeper.png", make_kit(4));
    // Another shape: logged in log.txt and left alone.
    write_png(folder / "003 Old Town" / "small.png", cv::Mat(256, 256, CV_8UC4, cv::Scalar(30, 90, 160, 255)));
    // Opened after the kits are written because write_png creates the team folder, which an
    // ofstream would not. Binary mode keeps the \r\n as given on every platform.
    std::ofstream config(folder / "001 Lions FC" / "config.txt", std::ios::binary);
    config << "name = Lions FC\r\nmodel = 28\r\ncollar = 1\r\n";
}

void make_many_kits(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        char team[32];
        // Kits 0 and 1 go to team000, 2 and 3 to team001; an odd count leaves the last team
        // without an away kit. The number is padded to three digits but not cut, so kit 2000 goes
        // to team1000.
        std::snprintf(team, sizeof team, "team%03d", i / 2);
        write_png(folder / team / (i % 2 == 0 ? "home.png" : "away.png"), make_kit(static_cast<unsigned>(i)));
    }
}

// Each pixel becomes an index into a fixed colour table, and libpng's simplified interface writes
// indices and table together.
std::vector<unsigned char> palette_png_kit(unsigned seed) {
    cv::Mat kit = make_kit(seed);
    std::vector<unsigned char> colours, indices(std::size_t(kit.total()));
    for (int b = 0; b < 6; ++b) {
        for (int g = 0; g < 7; ++g) {
            for (int r = 0; r < 6; ++r) {
                // Red changes fastest, then green, then blue, which is why the index below is (b *
                // 7 + g) * 6 + r. Steps of 51 reach 255 in six levels, steps of 42 reach 252 in
                // seven.
                for (int v : {r * 51, g * 42, b * 51, 255}) colours.push_back(static_cast<unsigned char>(v));
            }
        }
    }
    // Entry 252, straight after the 252 opaque ones (0 to 251), and the only one with alpha below
    // 255.
    for (unsigned char v : {30, 20, 10, 128}) colours.push_back(v);
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < kit.rows; ++y) {
        for (int x = 0; x < kit.cols; ++x) {
            const cv::Vec4b p = kit.at<cv::Vec4b>(y, x);
            // A threshold between 0 and 1 that depends on the position in a 4 x 4 tile. A red of
            // 128 is 2.51 steps, so it becomes level 2 where d is 0.03 and level 3 where d is
            // 0.97, and the tile averages out near the true colour.
            const double d = (bayer[y % 4][x % 4] + 0.5) / 16.0;
            // OpenCV keeps pixels as B, G, R, A, so red is p[2]. The cap matters for green: 255 /
            // 42 is 6.07, and a high threshold lifts it to 7, past the last level.
            const int r = std::min(5, int(p[2] / 51.0 + d)), g = std::min(6, int(p[1] / 42.0 + d));
            const int b = std::min(5, int(p[0] / 51.0 + d));
            const int index = x < 64 && y < 64 ? 252 : (b * 7 + g) * 6 + r;
            indices[std::size_t(y) * std::size_t(kit.cols) + std::size_t(x)] = static_cast<unsigned char>(index);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(kit.cols);
    image.height = static_cast<png_uint_32>(kit.rows);
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colours.size() / 4);
    png_alloc_size_t size = 0;
    std::vector<unsigned char> png;
    // First call only asks for the size. If it fails, `png` stays empty and the check below throws
    // with libpng's message instead of writing.
    if (png_image_write_get_memory_size(image, size, 0, indices.data(), 0, colours.data())) png.resize(size);
    if (png.empty() || !png_image_write_to_memory(&image, png.data(), &size, 0, indices.data(), 0, colours.data())) {
        throw std::runtime_error(std::string("cannot encode a palette PNG: ") + image.message);
    }
    // The write call puts the number of bytes used into `size`.
    png.resize(size);
    return png;
}

std::string bmp_claiming(std::uint32_t width, std::uint32_t height) {
    std::string bmp = "BM";
    // Appends the lowest `bytes` bytes, least significant first, and drops the rest.
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp += static_cast<char>(v >> (8 * i));
    };
    // Worked out in 64 bits, but the header fields keep 32: 40000 x 40000 claims 4800000000 bytes,
    // stored as 505032704. Width and height themselves are stored whole.
    const std::uint64_t pixels_size = std::uint64_t(width) * height * 3;
    put(54 + pixels_size, 4), put(0, 4), put(54, 4), put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2);
    put(0, 4), put(pixels_size, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    bmp += std::string(100, '\0');
    return bmp;
}

void make_format_kits(const fs::path& folder) {
    fs::create_directories(folder);
    // The encoder follows `ext` while the file name always ends in .png, so a reader has to go by
    // the contents.
    auto write = [&](const std::string& name, const char* ext, const cv::Mat& image, std::vector<int> params = {}) {
        std::vector<unsigned char> bytes;
        if (!cv::imencode(ext, image, bytes, params)) throw std::runtime_error(std::string("cannot encode ") + ext);
        std::ofstream(folder / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    cv::Mat deep, rgb, grey, real;
    // 257 maps the 8-bit range exactly onto 16 bits: 255 * 257 = 65535.
    make_kit(12).convertTo(deep, CV_16U, 257.0);
    cv::cvtColor(make_kit(13), rgb, cv::COLOR_BGRA2BGR);
    cv::cvtColor(rgb, grey, cv::COLOR_BGR2GRAY);
    // Scales to 0-1 for the floating-point formats.
    rgb.convertTo(real, CV_32F, 1.0 / 255.0);
    write("png-kit", ".png", make_kit(10));
    write("png16-kit", ".png", deep);
    write("tiff-kit", ".tiff", make_kit(14));
    // An opaque kit would be stored without alpha; some translucency keeps its four channels.
    cv::Mat translucent = make_kit(15);
    translucent(cv::Rect(0, 0, 64, 64)).setTo(cv::Scalar(10, 20, 30, 128));
    write("webp-kit", ".webp", translucent, {cv::IMWRITE_WEBP_QUALITY, 101});  // lossless
    write("jp2-kit", ".jp2", make_kit(16));
    write("bmp-32bit", ".bmp", make_kit(17));  // read with three channels
    write("jpeg-rgb", ".jpg", rgb);
    write("hdr-rgb", ".hdr", real);
    write("sunraster-rgb", ".ras", rgb);
    write("ppm-rgb", ".ppm", rgb);
    write("pgm-grey", ".pgm", grey);
    write("pfm-rgb", ".pfm", real);
}

void make_fuzz_seeds(const fs::path& folder) {
    fs::create_directories(folder / "kit");
    fs::create_directories(folder / "text");
    // Here the extension in `name` picks the encoder, unlike in make_format_kits.
    auto image = [&](const std::string& name, const cv::Mat& m) {
        std::vector<unsigned char> bytes;
        if (!cv::imencode(fs::path(name).extension().string(), m, bytes))
            throw std::runtime_error("cannot encode " + name);
        std::ofstream(folder / "kit" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    image("pes6.png", make_kit(1, false));
    image("pes6_16bit.png", cv::Mat(512, 512, CV_16UC4, cv::Scalar(1000, 20000, 40000, 65535)));
    image("rgb.png", cv::Mat(512, 512, CV_8UC3, cv::Scalar(1, 2, 3)));
    image("grey.png", cv::Mat(512, 512, CV_8UC1, cv::Scalar(7)));
    image("wide.png", cv::Mat(512, 1024, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
    image("tiny.png", cv::Mat(3, 5, CV_8UC4, cv::Scalar(9, 8, 7, 6)));
    image("pes6.bmp", cv::Mat(512, 512, CV_8UC4, cv::Scalar(5, 6, 7, 8)));
    image("small.bmp", cv::Mat(4, 4, CV_8UC3, cv::Scalar(5, 6, 7)));
    {
        const std::vector<unsigned char> adaptive = encode_png(make_kit(3));
        std::ofstream(folder / "kit" / "pes6_every_filter.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(adaptive.data()), static_cast<std::streamsize>(adaptive.size()));
    }
    // PNGs for the reader fuzzer: a first byte that has the checksums made right (1), then
    // the file; small images, every filter type, image data in many chunks, extra chunks.
    fs::create_directories(folder / "png");
    auto png_seed = [&](const std::string& name, const cv::Mat& m, const PngLayout& layout) {
        std::vector<unsigned char> bytes = encode_png(m, layout);
        bytes.insert(bytes.begin(), 1);
        std::ofstream(folder / "png" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // Six rows, so the five filter types of the default layout are each used at least once.
    cv::Mat noise(6, 5, CV_8UC4);
    cv::RNG(1).fill(noise, cv::RNG::UNIFORM, 0, 256);
    PngLayout layout;
    png_seed("every_filter.png", noise, layout);
    layout.chunk_size = 16;
    layout.before_data = {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", {'a', 0, 'b'}}};
    layout.after_data = {{"tIME", {0x07, 0xEA, 12, 15, 13, 0, 0}}};
    png_seed("chunks.png", noise, layout);
    // Starts afresh; otherwise the extra chunks and the small chunk size would carry over into the
    // next seed.
    layout = PngLayout{};
    layout.zlib_level = 0;
    layout.filters = {4};
    png_seed("stored_paeth.png", cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 4)), layout);
    layout = PngLayout{};
    layout.chunk_size = 8192;
    png_seed("kit.png", make_kit(2), layout);
    // As the image library writes PNGs: zlib's run lengths at level 1 (its other inflater).
    layout.zlib_level = 1;
    layout.zlib_strategy = 3;
    png_seed("kit_run_lengths.png", make_kit(2), layout);
    layout.chunk_size = 16;
    png_seed("run_lengths.png", noise, layout);

    // zlib streams for the inflaters' fuzzer: the rows' size (4 bytes, least significant
    // first), then the stream; a kit's corner in rows, compressed with each strategy.
    fs::create_directories(folder / "zlib");
    std::vector<unsigned char> rows;
    // Crosses y = 323, where "SHIRT" meets "SLEEVES". It is a view into the kit, whose rows are
    // not adjacent in memory, so they are copied one at a time, each behind a filter byte of 0.
    const cv::Mat corner = make_kit(2)(cv::Rect(0, 300, 64, 64));
    for (int y = 0; y < corner.rows; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), corner.ptr(y), corner.ptr(y) + 4 * corner.cols);
    }
    for (int strategy = 0; strategy <= 4; ++strategy) {
        std::vector<unsigned char> seed(4);
        // 64 rows of 1 + 256 bytes make 16448, stored as 64, 64, 0, 0.
        for (int i = 0; i < 4; ++i) seed[std::size_t(i)] = static_cast<unsigned char>(rows.size() >> (8 * i));
        const std::vector<unsigned char> stream = zlib_stream(rows, strategy == 0 ? 6 : 1, strategy);
        seed.insert(seed.end(), stream.begin(), stream.end());
        std::ofstream(folder / "zlib" / ("strategy_" + std::to_string(strategy)), std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }

    // The first byte picks the code page: 0 UTF-8, 1 Windows-1252, 2 code page 932.
    using namespace std::string_view_literals;
    // string_view literals keep their length, so a leading zero byte does not end the text. "\x01"
    // stands apart from "caf" because c, a and f are hex digits and would be read as part of the
    // escape.
    const std::pair<const char*, std::string_view> texts[] = {
        {"crlf", "\x00name = a\r\nmodel = 28\r\nx\r\n"sv},
        {"lf_cp1252",
         "\x01"
         "caf\xe9\nmodel=28\nmodel =28\nmodel= 28"sv},
        {"cr_cp932", "\x02\x83\x5c\rmodel = 28\r\x82\xa0\r"sv},
        {"bom", "\x00\xef\xbb\xbfmodel = 28\r\n"sv},
    };
    for (const auto& [name, contents] : texts) {
        std::ofstream(folder / "text" / name, std::ios::binary) << contents;
    }

    // Batch inputs: a settings byte, then files, each led by a byte that picks its name
    // (0 ".png", 1 ".txt", 2 ".TXT", 3 a folder named ".png").
    fs::create_directories(folder / "batch");
    // Reads back what `image` wrote above, so it must run after those calls.
    auto seed_file = [&](const char* name) {
        std::ifstream in(folder / "kit" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string next = kBatchSeparator;
    // The zero bytes are added as single chars, since a C string would end at them.
    // kits_then_text, for example, is settings 1, two kits led by 0, "hello" led by 0 and so named
    // as a PNG, and a text led by 1.
    const std::pair<const char*, std::string> batches[] = {
        {"kits_then_text", std::string("\x01") + '\0' + seed_file("pes6.png") + next + '\0' + seed_file("pes6.png") +
                               next + '\0' + "hello" + next + '\1' + "model = 28\n"},
        {"kit_grey_kit", std::string("\x03") + '\0' + seed_file("grey.png") + next + '\0' + seed_file("pes6.bmp") +
                             next + '\0' + seed_file("rgb.png")},
        {"kit_then_upper_txt", std::string("\x02") + '\2' + "model = 28\r\n"},
        {"kit_then_folder", std::string("\x02") + '\0' + seed_file("tiny.png") + next + '\3'},
        {"kit_16bit_then_empty", std::string("\x03") + '\0' + seed_file("pes6_16bit.png") + next + '\0'},
    };
    for (const auto& [name, contents] : batches) {
        std::ofstream(folder / "batch" / name, std::ios::binary) << contents;
    }
}

}  // namespace varnick::factory
