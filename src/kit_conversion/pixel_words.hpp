#pragma once
// Pixels of 8-bit four-channel images handled as 32-bit words, four bytes at a time: PNG's
// row prediction a pixel at a time (png_rows); bytes never carry into their neighbours.

#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "pixels are read as little-endian words"
#endif

namespace varnick::pixel_words {

inline std::uint32_t load(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Loaded on a little-endian machine a BGRA pixel is A<<24 | R<<16 | G<<8 | B; PNG's order
// is R, G, B, A: bytes 0 and 2 trade places. The same swap turns RGBA back into BGRA.
// Prediction works on each byte alone, so the swap may come before or after it.
inline std::uint32_t swap_red_blue(std::uint32_t pixel) {
    return (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
}

/// Four byte-wise sums a + b, each modulo 256.
inline std::uint32_t byte_plus(std::uint32_t a, std::uint32_t b) {
    return ((a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu)) ^ ((a ^ b) & 0x80808080u);
}

/// Four byte-wise differences a - b, each modulo 256.
inline std::uint32_t byte_minus(std::uint32_t a, std::uint32_t b) {
    return ((a | 0x80808080u) - (b & 0x7f7f7f7fu)) ^ ((a ^ ~b) & 0x80808080u);
}

/// Four byte-wise means (a + b) / 2, rounded down.
inline std::uint32_t byte_mean(std::uint32_t a, std::uint32_t b) { return (a & b) + (((a ^ b) & 0xfefefefeu) >> 1); }

}  // namespace varnick::pixel_words
