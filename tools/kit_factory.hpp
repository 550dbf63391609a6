#pragma once
// Our own test and sample images: PES6-shape kits, kits of other shapes and the template.
// Everything is drawn here from numbers; no image comes from anywhere else.

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

namespace varnick::factory {

/// The shipped template's colour: opaque mid grey (B, G, R, A).
inline const cv::Scalar kTemplateColour(128, 128, 128, 255);

/// A 1024 x 512 four-channel template filled with kTemplateColour.
cv::Mat make_template();

/// A 512 x 512 four-channel kit: each region of the PES6 layout in its own colour with its
/// name written on it, and a light weave with grain so it compresses like a real kit.
/// `seed` varies the colours; without `grain` the kit is flat and compresses well.
cv::Mat make_kit(unsigned seed, bool grain = true);

/// A PNG-8 kit as colour-reduction tools write them: 8-bit palette indices of 6 x 7 x 6
/// colours with ordered dithering, of make_kit(seed). One translucent colour, in a corner,
/// gives it a transparency chunk: without one it would decode to three channels and be
/// logged. The image library decodes it to at most 253 colours with the dither's pattern.
std::vector<unsigned char> palette_png_kit(unsigned seed);

/// Writes `image` as PNG; throws on failure.
void write_png(const std::filesystem::path& path, const cv::Mat& image);

/// Appends a 32-bit big-endian number, as PNG stores them.
void put_png_u32(std::vector<unsigned char>& out, std::uint32_t value);

/// Reads a 32-bit big-endian number, as PNG stores them.
std::uint32_t get_png_u32(const unsigned char* p);

/// Makes the checksum of every chunk right again after its bytes were changed, up to the
/// first chunk that does not fit in the file.
void fix_png_checksums(std::vector<unsigned char>& png);

/// Appends one PNG chunk (length, type, body, checksum).
void put_png_chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body);

/// How encode_png lays out a PNG of 8-bit colour with alpha.
struct PngLayout {
    PngLayout();
    /// The filter type (0 none, 1 sub, 2 up, 3 average, 4 Paeth) of each row, cycled over
    /// the rows; an entry outside 0-4 is written as it is (an invalid file).
    std::vector<unsigned char> filters;  ///< 0, 1, 2, 3, 4 unless set
    int zlib_level = 6;
    int zlib_strategy = 0;       ///< zlib's: 0 default, 1 filtered, 2 Huffman only, 3 run lengths, 4 fixed codes
    int window_bits = 15;        ///< zlib's window: 2 to the power of this many bytes (9-15)
    std::size_t chunk_size = 0;  ///< the compressed data in IDAT chunks of at most this size; 0 is one chunk
    std::vector<std::pair<std::string, std::vector<unsigned char>>> before_data;  ///< chunks between IHDR and IDAT
    std::vector<std::pair<std::string, std::vector<unsigned char>>> after_data;   ///< chunks between IDAT and IEND
};

/// `raw` compressed by zlib as one zlib stream (`window_bits` 9-15) or, with negative
/// `window_bits`, a bare deflate stream; `strategy` as in PngLayout.
std::vector<unsigned char> zlib_stream(const std::vector<unsigned char>& raw, int level = 6, int strategy = 0,
                                       int window_bits = 15);

/// A PNG of `bgra` (8-bit, four channels) written from the format's definitions alone,
/// byte by byte: every filter type, any split of the image data, extra chunks.
std::vector<unsigned char> encode_png(const cv::Mat& bgra, const PngLayout& layout = {});

/// Writes a valid RGBA PNG of `width` x `height` black pixels, compressed row by row so
/// that a file of a few megabytes can claim gigabytes of pixels.
void write_png_bomb(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

/// A 24-bit BMP whose header claims `width` x `height` pixels over a body of 100 bytes: a
/// file the decoder's pixel cap must stop before it takes the memory it claims.
std::string bmp_claiming(std::uint32_t width, std::uint32_t height);

/// Fills `folder` with a small uni folder: a few PES6 kits in team sub-folders, one kit
/// of another shape and one kit text file with a model line.
void make_sample_uni(const std::filesystem::path& folder);

/// Fills `folder` with `count` PES6 kits, two per team sub-folder.
void make_many_kits(const std::filesystem::path& folder, int count);

/// Fills `folder` with one kit per image format the decoder reads, each named "*.png" as
/// collected kits are: PES6 kits in PNG, 16-bit PNG, TIFF, lossless WebP and JPEG 2000,
/// and images of other shapes in BMP, JPEG, Radiance HDR, Sun raster, PPM, PGM and PFM.
void make_format_kits(const std::filesystem::path& folder);

/// Separates the files of one input of the batch fuzzer.
inline constexpr char kBatchSeparator[] = "\n--varnick-next-file--\n";

/// Fills `folder` with `kit/` (images of every shape, depth and format the decoder reads),
/// `png/` (PNGs of 8-bit colour with alpha in many layouts, each after a byte 1), `text/` (kit text files in several
/// line-end styles and code pages) and `batch/` (a few files each, joined with kBatchSeparator): seeds for the fuzzers.
void make_fuzz_seeds(const std::filesystem::path& folder);

}  // namespace varnick::factory
