// Fuzzes the two inflaters against zlib: every stream zlib takes, both take, to zlib's
// bytes; a stream one of them takes and zlib refuses (each has a few, such as a code
// incomplete only for symbols the block never uses) gives the same bytes in both where
// both take it; the pick between them (read from the first block's codes) gives what the
// one it picks gives, fed the stream in several parts. zlib "takes" a stream only when it
// ends exactly at the input's end: ours refuse bytes after it on purpose. The first four
// bytes are the rows' size (least significant first, up to 1 MB), the rest the stream,
// given in two parts split at a point the size also picks, and to the pick in up to
// seven parts as well.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png/inflaters.hpp"

using varnick::Inflaters;
using varnick::StreamParts;
using varnick::png_bytes::Refusal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t expected =
        (data[0] | data[1] << 8 | std::size_t(data[2]) << 16 | std::size_t(data[3] & 0x0f) << 24) %
            (std::size_t(1) << 20) +
        1;
    const std::uint8_t* stream = data + 4;
    const std::size_t stream_size = size - 4;
    const std::size_t cut = stream_size == 0 ? 0 : expected % stream_size;
    const StreamParts parts = {{stream, cut}, {stream + cut, stream_size - cut}};

    static Inflaters inflaters;  // reused, as in a run
    std::vector<unsigned char> a(expected), b(expected), z(expected);
    const bool libdeflate_takes = inflaters.with_libdeflate(parts, a.data(), expected) == Refusal::none;
    const bool isal_takes = inflaters.with_isal(parts, b.data(), expected) == Refusal::none;
    uLongf zlib_size = static_cast<uLongf>(expected);
    uLong zlib_read = static_cast<uLong>(stream_size);
    const bool zlib_takes = stream_size >= 2 && stream[0] == 0x78 &&
                            uncompress2(z.data(), &zlib_size, stream, &zlib_read) == Z_OK && zlib_size == expected &&
                            zlib_read == stream_size;
    if (zlib_takes && (!libdeflate_takes || !isal_takes || a != z || b != z)) std::abort();
    if (libdeflate_takes && isal_takes && a != b) std::abort();

    // The pick, with the stream in up to seven parts (some of them empty) cut where the
    // size's other bits say.
    StreamParts pieces;
    std::size_t at = 0;
    for (unsigned k = 0, count = 1 + (data[3] >> 4) % 7; k < count; ++k) {
        const std::size_t left = stream_size - at;
        const std::size_t take = k + 1 == count || left == 0 ? left : (expected >> (k * 3)) % (left + 1);
        pieces.push_back({stream + at, take});
        at += take;
    }
    std::vector<unsigned char> c(expected);
    const bool picked_takes = inflaters.inflate(pieces, c.data(), expected) == Refusal::none;
    const bool picks_isal = varnick::mostly_literals(pieces, expected);
    if (picks_isal != varnick::mostly_literals({{stream, stream_size}}, expected)) std::abort();
    if (picked_takes != (picks_isal ? isal_takes : libdeflate_takes)) std::abort();
    if (picked_takes && c != (picks_isal ? b : a)) std::abort();
    if (zlib_takes && (!picked_takes || c != z)) std::abort();
    return 0;
}
