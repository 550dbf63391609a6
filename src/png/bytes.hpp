#pragma once
// The byte-level facts of the PNG format that its reader, writer and header parser share:
// the signature, the chunk types, the header of 8-bit colour with alpha, and one walk over
// the chunks that checks each of them the same way for every reader; for a kit, the walk
// up to the image data is made once and shared by everything that reads the kit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace varnick::png_bytes {

inline constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/// Chunk types, as the big-endian numbers of their four letters.
enum ChunkType : std::uint32_t {
    kIHDR = 0x49484452,
    kPLTE = 0x504C5445,
    kIDAT = 0x49444154,
    kIEND = 0x49454E44,
    ktRNS = 0x74524E53,
};

/// The header's bytes after width and height for 8-bit colour with alpha: depth 8, colour
/// type 6, deflate, the standard filters, not interlaced.
inline constexpr unsigned char kRgba8HeaderTail[5] = {8, 6, 0, 0, 0};

/// The format's own limit on a chunk's length.
inline constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;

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

/// Why a file was not taken. Each reader of PNG bytes refuses with one of these, so that a
/// test can tell the refusals apart.
enum class Refusal {
    none,
    not_a_png,           ///< the signature is missing or wrong
    cut_short,           ///< a chunk does not fit in the file, or the file ends before IEND
    chunk_too_long,      ///< a length beyond the format's limit
    type_not_letters,    ///< a chunk type that is not four letters
    checksum_wrong,      ///< a chunk whose checksum does not match
    no_header,           ///< the first chunk is not a 13-byte IHDR
    header_invalid,      ///< a header the format does not allow (size 0, depth and colour, methods)
    not_rgba8,           ///< a valid header, but not 8-bit colour with alpha, not interlaced
    too_large,           ///< more rows, columns or pixels than the reader takes
    critical_chunk,      ///< a critical chunk other than IHDR, IDAT and IEND (a palette, …)
    data_split,          ///< image data split by another chunk
    no_data,             ///< IEND before any image data, or an IEND with a body
    not_zlib_32k,        ///< image data that is not a zlib stream with a 32 KB window
    stream_invalid,      ///< the compressed stream does not decode, or its checksum is wrong
    rows_missing,        ///< the stream holds fewer bytes than the rows need
    rows_too_many,       ///< the stream holds more bytes than the rows need
    bytes_after_stream,  ///< image data goes on after the end of the stream
    filter_invalid,      ///< a row names a filter type the format does not have
    out_of_memory,
};

/// A whole chunk whose checksum is right.
struct Chunk {
    std::uint32_t type;
    const unsigned char* body;
    std::uint32_t length;
    /// Ancillary chunks (a lower-case first letter) may be passed over by a decoder.
    bool ancillary() const { return ((type >> 24) & 0x20) != 0; }
};

/// Walks the chunks of a PNG in file order, checking the signature first and every chunk
/// as it comes: whole, a length within the format's limit, a type of four letters, the
/// checksum right. A refused file is refused for the first fault the walk meets.
class ChunkWalker {
public:
    ChunkWalker(const unsigned char* data, std::size_t size);
    /// The next chunk; nothing when the walk met a fault (see refusal()) or, before the
    /// signature, when the file is not a PNG.
    std::optional<Chunk> next();
    Refusal refusal() const { return refusal_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = sizeof kSignature;
    Refusal refusal_ = Refusal::none;
};

/// The fields of the image header.
struct Header {
    std::uint32_t width, height;
    unsigned char depth, colour_type, compression, filter, interlace;
};

/// Reads the first chunk of a PNG as its header: a 13-byte IHDR with a width and height of
/// at least 1; no_header or header_invalid otherwise.
std::optional<Header> read_header(const Chunk& first, Refusal& why);

/// A PNG walked once from its signature to its first image data chunk, for every reader of
/// it: each decides from these what it takes, and the reader of the pixels goes on walking
/// from where this walk stopped.
struct Opening {
    std::optional<Header> header;
    /// The chunks between the header and the first image data, in file order, each whole
    /// with its checksum right; up to the walk's stop when it stopped earlier.
    std::vector<Chunk> before_data;
    /// The first image data chunk; nothing when the walk stopped before it (see `refusal`).
    std::optional<Chunk> first_data;
    /// The walk, just after the first image data chunk.
    ChunkWalker rest;
    /// Why there is no header or no image data: the walk's fault, no_header,
    /// header_invalid, or no_data for an IEND before any image data; `none` otherwise.
    Refusal refusal = Refusal::none;
};

/// Walks `data` from its signature to its first image data chunk (or the first fault, or
/// IEND), checking every chunk on the way once.
Opening read_opening(const unsigned char* data, std::size_t size);

/// True for a header of 8-bit colour with alpha, deflate, the standard filters, not
/// interlaced: what our reader decodes and our writer writes.
bool is_rgba8(const Header& header);

}  // namespace varnick::png_bytes
