#include "kit_conversion/png_header.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace varnick {
namespace {

// libpng refuses wider or taller images unless told otherwise.
constexpr std::uint32_t kDecoderMaxSide = 1000000;

std::uint32_t crc32(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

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

std::optional<ImageShape> png_shape(const unsigned char* data, std::size_t size) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return std::nullopt;

    std::size_t pos = 8;
    bool have_header = false, have_palette = false, have_trns = false;
    std::uint32_t width = 0, height = 0, palette_entries = 0;
    int colour_type = 0;
    for (;;) {
        if (size - pos < 12) return std::nullopt;
        const std::uint32_t length = be32(data + pos);
        if (length > size - pos - 12) return std::nullopt;  // truncated
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (crc32(type, length + 4) != be32(body + length)) return std::nullopt;

        if (!have_header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return std::nullopt;
            width = be32(body);
            height = be32(body + 4);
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
            if (colour_type == 3) have_trns = have_palette && length > 0 && length <= palette_entries;
        } else if (std::memcmp(type, "IEND", 4) == 0 || (type[0] & 0x20) == 0) {
            return std::nullopt;  // no image data, or a critical chunk the decoder refuses
        }
        pos += 12 + std::size_t(length);
    }
    if (colour_type == 3 && !have_palette) return std::nullopt;

    int channels = 1;
    if (colour_type == 2 || colour_type == 3) channels = have_trns ? 4 : 3;
    if (colour_type == 4 || colour_type == 6) channels = 4;
    return ImageShape{static_cast<int>(width), static_cast<int>(height), channels};
}

}  // namespace varnick
