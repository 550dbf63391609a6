/*
 * Predicts a decoder's output shape from a PNG's opening chunks. The overload taking bytes makes
 * the walk and hands it to the other, which does the checking. Header limits come first, then the
 * chunks before the image data, where a palette and a fitting tRNS settle the channels. A failed
 * check gives nothing.
 */
#include "png/decoded_shape.hpp"

#include <cstdint>

#include "png/bytes.hpp"

namespace varnick {
namespace {

// libpng refuses wider or taller images unless told otherwise.
constexpr std::uint32_t kDecoderMaxSide = 1000000;

// Palette indices stop at 8 bits, as a palette has at most 256 entries.
bool valid_depth(int colour_type, int depth) {
    switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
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

std::optional<DecodedShape> decoded_shape(const unsigned char* data, std::size_t size) {
    return decoded_shape(png_bytes::read_opening(data, size));
}

std::optional<DecodedShape> decoded_shape(const png_bytes::Opening& opening) {
    using namespace png_bytes;
    const std::optional<Header>& header = opening.header;
    if (!header || header->width > kDecoderMaxSide || header->height > kDecoderMaxSide) return std::nullopt;
    const int colour_type = header->colour_type;
    if (!valid_depth(colour_type, header->depth) || header->compression != 0 || header->filter != 0 ||
        header->interlace > 1) {
        return std::nullopt;
    }

    bool have_palette = false, have_trns = false;
    std::uint32_t palette_entries = 0;
    for (const Chunk& chunk : opening.before_data) {
        if (chunk.type == kPLTE) {
            // Three bytes an entry: 768 bytes make 256 entries, while 10 bytes are refused.
            if (chunk.length == 0 || chunk.length % 3 != 0 || chunk.length / 3 > 256) return std::nullopt;
            have_palette = true;
            palette_entries = chunk.length / 3;
        } else if (chunk.type == ktRNS && !have_trns) {
            // The decoder keeps a tRNS chunk only when it fits the colour type.
            if (colour_type == 2) have_trns = chunk.length == 6;
            // One alpha byte per entry, so the palette must come first: after a 12-byte PLTE (4
            // entries), 4 bytes fit and 5 do not. A misfit is passed over, not refused.
            if (colour_type == 3) have_trns = have_palette && chunk.length > 0 && chunk.length <= palette_entries;
        } else if (!chunk.ancillary()) {
            return std::nullopt;  // a critical chunk the decoder refuses
        }
    }
    if (!opening.first_data) return std::nullopt;  // no image data, or a fault before it
    if (colour_type == 3 && !have_palette) return std::nullopt;

    int channels = 1;
    // Grey with tRNS stays at 1 channel.
    if (colour_type == 2 || colour_type == 3) channels = have_trns ? 4 : 3;
    if (colour_type == 4 || colour_type == 6) channels = 4;
    // The side limit checked above keeps both casts within int.
    return DecodedShape{static_cast<int>(header->width), static_cast<int>(header->height), channels};
}

}  // namespace varnick
