/*
 * Works out the width, height and channel count of a PNG by reading its chunks up to the first
 * image data, without decompressing anything. Each chunk must be whole and match its checksum
 * before its content is used. Header, palette and transparency are gathered on the way, because
 * together they settle the channels; a file that fails a check yields no shape.
 */
#include "kit_conversion/png_header.hpp"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>

#include "kit_conversion/png_bytes.hpp"

namespace varnick {
namespace {

// libpng refuses wider or taller images unless told otherwise.
constexpr std::uint32_t kDecoderMaxSide = 1000000;

using png_bytes::get_u32;
using png_bytes::kSignature;

bool valid_depth(int colour_type, int depth) {
    switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        // 16 bits are left out: a palette holds at most 256 colours, so an index fits in 8.
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

}  // namespace

std::optional<ImageShape> png_shape(const unsigned char* data, std::size_t size) {
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return std::nullopt;

    std::size_t pos = 8;
    bool have_header = false, have_palette = false, have_trns = false;
    std::uint32_t width = 0, height = 0, palette_entries = 0;
    int colour_type = 0;
    for (;;) {
        // Length, type and checksum take 12 bytes even around an empty body. pos never passes
        // size, so the subtraction cannot wrap.
        if (size - pos < 12) return std::nullopt;
        const std::uint32_t length = get_u32(data + pos);
        if (length > size - pos - 12) return std::nullopt;  // truncated
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (libdeflate_crc32(0, type, length + 4) != get_u32(body + length)) return std::nullopt;

        if (!have_header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return std::nullopt;
            width = get_u32(body);
            height = get_u32(body + 4);
            const int depth = body[8];
            colour_type = body[9];
            if (width == 0 || height == 0 || width > kDecoderMaxSide || height > kDecoderMaxSide) return std::nullopt;
            if (!valid_depth(colour_type, depth) || body[10] != 0 || body[11] != 0 || body[12] > 1) return std::nullopt;
            have_header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            break;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length == 0 || length % 3 != 0 || length / 3 > 256) return std::nullopt;
            have_palette = true;
            palette_entries = length / 3;
        } else if (std::memcmp(type, "tRNS", 4) == 0 && !have_trns) {
            // The decoder keeps a tRNS chunk only when it fits the colour type.
            if (colour_type == 2) have_trns = length == 6;
            // The palette must come first: each tRNS byte belongs to one palette entry, so there
            // may be fewer bytes than entries but not more.
            if (colour_type == 3) have_trns = have_palette && length > 0 && length <= palette_entries;
        } else if (std::memcmp(type, "IEND", 4) == 0 || (type[0] & 0x20) == 0) {
            // Bit 0x20 is clear when the type's first letter is a capital, the mark of a critical
            // chunk; a second IHDR ends here too.
            return std::nullopt;  // no image data, or a critical chunk the decoder refuses
        }
        // From the first chunk at 8, an IHDR of 13 bytes leads to 8 + 12 + 13 = 33.
        pos += 12 + std::size_t(length);
    }
    if (colour_type == 3 && !have_palette) return std::nullopt;

    // Grey stays at 1 even with a tRNS chunk; grey with alpha counts as 4, like colour with
    // transparency.
    int channels = 1;
    if (colour_type == 2 || colour_type == 3) channels = have_trns ? 4 : 3;
    if (colour_type == 4 || colour_type == 6) channels = 4;
    return ImageShape{static_cast<int>(width), static_cast<int>(height), channels};
}

}  // namespace varnick
