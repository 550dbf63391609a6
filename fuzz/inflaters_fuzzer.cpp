// Fuzzes the two inflaters against zlib: every stream zlib takes, both take, to zlib's
// bytes; a stream one of them takes and zlib refuses (each has a few, such as a code
// incomplete only for symbols the block never uses) gives the same bytes in both where
// both take it. The first four bytes are the rows' size (least significant first, up to
// 1 MB), the rest the stream, given in two parts split at a point the size also picks.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kit_conversion/inflaters.hpp"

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
    const bool zlib_takes = stream_size >= 2 && stream[0] == 0x78 &&
                            uncompress(z.data(), &zlib_size, stream, static_cast<uLong>(stream_size)) == Z_OK &&
                            zlib_size == expected;
    if (zlib_takes && (!libdeflate_takes || !isal_takes || a != z || b != z)) std::abort();
    if (libdeflate_takes && isal_takes && a != b) std::abort();
    return 0;
}
