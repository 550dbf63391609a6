#pragma once
// The few byte-level facts of the PNG format that its reader, writer and header parser share.

#include <cstdint>

namespace varnick::png_bytes {

inline constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/// Chunk lengths and header fields are big-endian 32-bit numbers.
inline std::uint32_t get_u32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

/// Writes `value` big-endian at `at`; returns the byte after it.
inline unsigned char* put_u32(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
    return at + 4;
}

}  // namespace varnick::png_bytes
