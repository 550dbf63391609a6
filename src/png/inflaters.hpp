#pragma once
// Inflating a PNG's image data: one zlib stream, handed over in parts (its IDAT chunks),
// into exactly the bytes its rows take. Two decoders, each the faster on its own kind of
// stream: libdeflate where the stream is made of matches, as zlib's usual strategies
// write it, and ISA-L's inflate where it is nearly all literals, as the image library
// writes PNGs (its default is zlib's run-length strategy, whose only distance is 1). Both
// check the stream and its checksum, and every valid stream inflates to the same bytes
// with either; the tests hold them to each other, valid streams and damaged ones.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "png/bytes.hpp"

struct libdeflate_decompressor;
struct inflate_state;

namespace varnick {

/// The parts of one stream, in order; a part may be empty.
using StreamParts = std::vector<std::pair<const unsigned char*, std::size_t>>;

/// True when ISA-L inflates the stream faster than libdeflate: its first block has Huffman
/// codes of its own and no distance beyond 2 (literals and runs, as zlib's run-length and
/// Huffman-only strategies write them), and the stream is at least a quarter of the
/// `expected` bytes (short runs: on long ones libdeflate is faster). A stream whose first
/// block's header cannot be read goes to libdeflate.
bool mostly_literals(const StreamParts& parts, std::size_t expected);

class Inflaters {
public:
    Inflaters();
    ~Inflaters();
    Inflaters(Inflaters&& other) noexcept;
    Inflaters& operator=(Inflaters&& other) noexcept;

    /// Inflates the zlib stream with a 32 KB window in `parts` into `out`, which has room
    /// for `expected` bytes, with the decoder that suits it; `none` when it holds exactly
    /// that many and nothing follows it.
    png_bytes::Refusal inflate(const StreamParts& parts, unsigned char* out, std::size_t expected);

    /// The same with one decoder, whatever the stream (the tests compare them).
    png_bytes::Refusal with_libdeflate(const StreamParts& parts, unsigned char* out, std::size_t expected);
    png_bytes::Refusal with_isal(const StreamParts& parts, unsigned char* out, std::size_t expected);

private:
    /// The stream in one piece: its only part, or its parts joined.
    std::pair<const unsigned char*, std::size_t> joined(const StreamParts& parts);

    libdeflate_decompressor* decompressor_ = nullptr;  ///< made at its first use
    std::unique_ptr<inflate_state> isal_;              ///< made at its first use (about 80 KB)
    std::vector<unsigned char> joined_;                ///< a stream in several parts, joined for libdeflate
};

}  // namespace varnick
