#include "kit_conversion/png_reader.hpp"

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "kit_conversion/pixel_words.hpp"
#include "kit_conversion/png_bytes.hpp"

namespace varnick {
namespace {

using namespace pixel_words;
using png_bytes::get_u32;

constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;  // the format's own limit

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_type(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// One byte of Paeth's predictor: whichever of left, above and upper left is nearest to
// left + above - upper left, preferring them in that order.
unsigned paeth_byte(unsigned left, unsigned above, unsigned upper_left) {
    const int p_left = std::abs(int(above) - int(upper_left));
    const int p_above = std::abs(int(left) - int(upper_left));
    const int p_upper_left = std::abs(int(left) + int(above) - 2 * int(upper_left));
    if (p_left <= p_above && p_left <= p_upper_left) return left;
    return p_above <= p_upper_left ? above : upper_left;
}

std::uint32_t paeth(std::uint32_t left, std::uint32_t above, std::uint32_t upper_left) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= std::uint32_t(paeth_byte((left >> shift) & 0xff, (above >> shift) & 0xff, (upper_left >> shift) & 0xff))
               << shift;
    }
    return out;
}

// Undoes one row's prediction. `raw` is the row as stored (red green blue alpha), `above`
// the row above as already decoded (blue green red alpha; zeros for the first row), `out`
// the row to write. Prediction works on each byte alone, so it is undone on swapped pixels.
template <int filter>
void unfilter_row(const unsigned char* raw, const unsigned char* above, int cols, unsigned char* out) {
    std::uint32_t left = 0, upper_left = 0;
    for (int x = 0; x < cols; ++x) {
        const std::uint32_t value = swap_red_blue(load(raw + 4 * x));
        const std::uint32_t up = filter >= 2 ? load(above + 4 * x) : 0;
        std::uint32_t pixel = value;
        if (filter == 1) pixel = byte_plus(value, left);
        if (filter == 2) pixel = byte_plus(value, up);
        if (filter == 3) pixel = byte_plus(value, byte_mean(left, up));
        if (filter == 4) pixel = byte_plus(value, paeth(left, up, upper_left));
        store(out + 4 * x, pixel);
        left = pixel;
        upper_left = up;
    }
}

// False when a row names a filter type the format does not have.
bool unfilter_rows(const unsigned char* rows, int cols, cv::Mat& out, const unsigned char* zeros) {
    using Unfilter = void (*)(const unsigned char*, const unsigned char*, int, unsigned char*);
    static constexpr Unfilter kByType[] = {unfilter_row<0>, unfilter_row<1>, unfilter_row<2>, unfilter_row<3>,
                                           unfilter_row<4>};
    const std::size_t row_bytes = 1 + 4 * std::size_t(cols);
    for (int y = 0; y < out.rows; ++y, rows += row_bytes) {
        if (rows[0] >= std::size(kByType)) return false;
        kByType[rows[0]](rows + 1, y == 0 ? zeros : out.ptr(y - 1), cols, out.ptr(y));
    }
    return true;
}

}  // namespace

PngReader::PngReader(PngEngine engine) : engine_(engine) {}

PngReader::~PngReader() { libdeflate_free_decompressor(decompressor_); }

PngReader::PngReader(PngReader&& other) noexcept
    : engine_(other.engine_),
      decompressor_(std::exchange(other.decompressor_, nullptr)),
      joined_(std::move(other.joined_)),
      filtered_(std::move(other.filtered_)) {}

PngReader& PngReader::operator=(PngReader&& other) noexcept {
    if (this != &other) {
        libdeflate_free_decompressor(decompressor_);
        engine_ = other.engine_;
        decompressor_ = std::exchange(other.decompressor_, nullptr);
        joined_ = std::move(other.joined_);
        filtered_ = std::move(other.filtered_);
    }
    return *this;
}

bool PngReader::decode(const unsigned char* data, std::size_t size, cv::Mat& out) {
    out.release();
    if (engine_ != PngEngine::libdeflate) return false;
    try {
        if (decode_plain(data, size, out)) return true;
    } catch (const std::bad_alloc&) {
    } catch (const cv::Exception&) {  // out of memory inside the image library
    }
    out.release();
    return false;
}

bool PngReader::decode_plain(const unsigned char* data, std::size_t size, cv::Mat& out) {
    if (size < 8 || std::memcmp(data, png_bytes::kSignature, 8) != 0) return false;

    // Walk the chunks up to IEND; every one must be whole with a matching checksum.
    std::uint32_t cols = 0, rows = 0;
    bool have_header = false, image_data_ended = false;
    std::vector<std::pair<const unsigned char*, std::size_t>> image_data;
    std::size_t image_data_size = 0;
    for (std::size_t pos = 8;;) {
        if (size - pos < 12) return false;
        const std::uint32_t length = get_u32(data + pos);
        if (length > kMaxChunkLength || length > size - pos - 12) return false;
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = type + 4;
        if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3])) return false;
        if (libdeflate_crc32(0, type, 4 + std::size_t(length)) != get_u32(body + length)) return false;
        pos += 12 + std::size_t(length);

        if (!have_header) {
            // 8-bit colour with alpha, deflate, the standard filters, not interlaced.
            static const unsigned char kTail[5] = {8, 6, 0, 0, 0};
            if (!has_type(type, "IHDR") || length != 13 || std::memcmp(body + 8, kTail, 5) != 0) return false;
            cols = get_u32(body);
            rows = get_u32(body + 4);
            if (cols == 0 || rows == 0 || cols > kMaxSide || rows > kMaxSide) return false;
            if (std::size_t(cols) * rows > kMaxReaderPixels) return false;
            have_header = true;
        } else if (has_type(type, "IDAT")) {
            if (image_data_ended) return false;  // image data split by another chunk
            image_data.emplace_back(body, length);
            image_data_size += length;
        } else if (has_type(type, "IEND")) {
            if (image_data.empty() || length != 0) return false;
            break;
        } else if ((type[0] & 0x20) == 0) {
            return false;  // another critical chunk (a palette, a second header, ...)
        } else {
            // An ancillary chunk (text, colour space, resolution, ...): the pixels as
            // decoded do not depend on it.
            image_data_ended = !image_data.empty();
        }
    }

    // One zlib stream, with the largest window, holding exactly every row.
    const unsigned char* stream = image_data.front().first;
    if (image_data.size() > 1) {
        joined_.resize(image_data_size);
        std::size_t at = 0;
        for (const auto& [part, part_size] : image_data) {
            std::memcpy(joined_.data() + at, part, part_size);
            at += part_size;
        }
        stream = joined_.data();
    }
    if (image_data_size < 2 || stream[0] != 0x78) return false;
    const std::size_t row_bytes = 1 + 4 * std::size_t(cols);
    const std::size_t expected = row_bytes * rows;
    filtered_.resize(expected);
    if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
    if (!decompressor_) return false;
    std::size_t read = 0, written = 0;
    if (libdeflate_zlib_decompress_ex(decompressor_, stream, image_data_size, filtered_.data(), expected, &read,
                                      &written) != LIBDEFLATE_SUCCESS ||
        read != image_data_size || written != expected) {
        return false;
    }

    out.create(static_cast<int>(rows), static_cast<int>(cols), CV_8UC4);
    const std::vector<unsigned char> zeros(4 * std::size_t(cols), 0);
    return unfilter_rows(filtered_.data(), static_cast<int>(cols), out, zeros.data());
}

}  // namespace varnick
