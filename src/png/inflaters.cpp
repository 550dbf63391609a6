#include "png/inflaters.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace varnick {

using png_bytes::Refusal;

namespace {

// --- The first block's header ----------------------------------------------------------

// Reads a deflate stream's bits from the least significant bit of each byte on.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), bits_(size * 8) {}

    // False when the bits run out.
    bool take(int count, unsigned& value) {
        if (at_ + std::size_t(count) > bits_) return false;
        value = 0;
        for (int i = 0; i < count; ++i, ++at_) value |= unsigned((data_[at_ >> 3] >> (at_ & 7)) & 1) << i;
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t bits_;
    std::size_t at_ = 0;
};

// A canonical Huffman code of at most 19 symbols and 7 bits (the code lengths' code),
// decoded a bit at a time.
class SmallCode {
public:
    static constexpr int kMaxBits = 7;

    // False for a code that has more codes of some length than fit.
    bool build(const unsigned char* lengths, int symbols) {
        counts_.fill(0);
        for (int s = 0; s < symbols; ++s) ++counts_[lengths[s]];
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - counts_[std::size_t(len)];
            if (left < 0) return false;
        }
        std::array<int, kMaxBits + 2> offsets{};
        for (int len = 1; len <= kMaxBits; ++len)
            offsets[std::size_t(len + 1)] = offsets[std::size_t(len)] + counts_[std::size_t(len)];
        for (int s = 0; s < symbols; ++s) {
            if (lengths[s] != 0) symbols_[std::size_t(offsets[lengths[s]]++)] = static_cast<unsigned char>(s);
        }
        return true;
    }

    // The next symbol, or -1 when the bits run out or match no code.
    int decode(BitReader& in) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            unsigned bit = 0;
            if (!in.take(1, bit)) return -1;
            code |= int(bit);
            const int count = counts_[std::size_t(len)];
            if (code - first < count) return symbols_[std::size_t(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<int, kMaxBits + 1> counts_{};
    std::array<unsigned char, 19> symbols_{};
};

// Reads the code lengths of a block with codes of its own (RFC 1951, 3.2.7) that follows
// the block's first three bits; the lengths of the literal/length code come first, then
// those of the distance code, whose number goes to `distances`. False when they cannot be
// read.
bool read_code_lengths(BitReader& in, std::array<unsigned char, 286 + 30>& lengths, unsigned& literals,
                       unsigned& distances) {
    static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned hclen = 0;
    if (!in.take(5, literals) || !in.take(5, distances) || !in.take(4, hclen)) return false;
    literals += 257;
    distances += 1;
    if (literals > 286 || distances > 30) return false;
    unsigned char code_lengths[19] = {};
    for (unsigned i = 0; i < hclen + 4; ++i) {
        unsigned len = 0;
        if (!in.take(3, len)) return false;
        code_lengths[kOrder[i]] = static_cast<unsigned char>(len);
    }
    SmallCode code;
    if (!code.build(code_lengths, 19)) return false;
    const unsigned total = literals + distances;
    for (unsigned i = 0; i < total;) {
        const int symbol = code.decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned repeat = 0;
        unsigned char value = 0;
        if (symbol == 16) {
            if (i == 0 || !in.take(2, repeat)) return false;
            value = lengths[i - 1];
            repeat += 3;
        } else {
            if (!in.take(symbol == 17 ? 3 : 7, repeat)) return false;
            repeat += symbol == 17 ? 3 : 11;
        }
        if (i + repeat > total) return false;
        while (repeat-- > 0) lengths[i++] = value;
    }
    return true;
}

// The stream's first bytes, as far as a block header can reach (about 300 bytes).
constexpr std::size_t kHeadBytes = 512;

std::size_t stream_size(const StreamParts& parts) {
    std::size_t size = 0;
    for (const auto& part : parts) size += part.second;
    return size;
}

std::size_t copy_head(const StreamParts& parts, std::array<unsigned char, kHeadBytes>& head) {
    std::size_t size = 0;
    for (const auto& [data, part_size] : parts) {
        const std::size_t n = std::min(part_size, head.size() - size);
        if (n != 0) std::memcpy(head.data() + size, data, n);
        size += n;
        if (size == head.size()) break;
    }
    return size;
}

// A zlib header libdeflate takes too: deflate, a window of at most 32 KB, no dictionary,
// its check bits right.
bool zlib_header_takes(unsigned char cmf, unsigned char flg) {
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256u + flg) % 31 == 0;
}

}  // namespace

bool mostly_literals(const StreamParts& parts, std::size_t expected) {
    std::array<unsigned char, kHeadBytes> head;
    const std::size_t size = copy_head(parts, head);
    // A zlib header that is whole and asks for no dictionary; deflate with a 32 KB window.
    if (size < 3 || head[0] != 0x78 || !zlib_header_takes(head[0], head[1])) return false;
    if (stream_size(parts) < expected / 4) return false;
    BitReader in(head.data() + 2, size - 2);
    unsigned final_block = 0, type = 0, literals = 0, distances = 0;
    if (!in.take(1, final_block) || !in.take(2, type) || type != 2) return false;
    std::array<unsigned char, 286 + 30> lengths{};
    if (!read_code_lengths(in, lengths, literals, distances)) return false;
    // zlib always gives the distance code a second symbol, 2, even where it never uses it.
    for (unsigned d = 2; d < distances; ++d) {
        if (lengths[literals + d] != 0) return false;
    }
    return true;
}

Inflaters::Inflaters() = default;

Inflaters::~Inflaters() { libdeflate_free_decompressor(decompressor_); }

Inflaters::Inflaters(Inflaters&& other) noexcept
    : decompressor_(std::exchange(other.decompressor_, nullptr)),
      isal_(std::move(other.isal_)),
      joined_(std::move(other.joined_)) {}

Inflaters& Inflaters::operator=(Inflaters&& other) noexcept {
    if (this != &other) {
        libdeflate_free_decompressor(decompressor_);
        decompressor_ = std::exchange(other.decompressor_, nullptr);
        isal_ = std::move(other.isal_);
        joined_ = std::move(other.joined_);
    }
    return *this;
}

Refusal Inflaters::inflate(const StreamParts& parts, unsigned char* out, std::size_t expected) {
    std::array<unsigned char, kHeadBytes> head;
    if (copy_head(parts, head) < 2 || head[0] != 0x78) return Refusal::not_zlib_32k;
    return mostly_literals(parts, expected) ? with_isal(parts, out, expected) : with_libdeflate(parts, out, expected);
}

std::pair<const unsigned char*, std::size_t> Inflaters::joined(const StreamParts& parts) {
    if (parts.size() == 1) return parts.front();
    const std::size_t size = stream_size(parts);
    joined_.resize(size);  // one allocation: image data often comes in many 8 KB chunks
    std::size_t at = 0;
    for (const auto& [part, part_size] : parts) {
        if (part_size != 0) std::memcpy(joined_.data() + at, part, part_size);
        at += part_size;
    }
    return {joined_.data(), size};
}

Refusal Inflaters::with_libdeflate(const StreamParts& parts, unsigned char* out, std::size_t expected) {
    const auto [stream, size] = joined(parts);
    if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
    if (!decompressor_) return Refusal::out_of_memory;
    std::size_t read = 0, written = 0;
    switch (libdeflate_zlib_decompress_ex(decompressor_, stream, size, out, expected, &read, &written)) {
        case LIBDEFLATE_SUCCESS:
            break;
        case LIBDEFLATE_SHORT_OUTPUT:
            return Refusal::rows_missing;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return Refusal::rows_too_many;
        default:
            return Refusal::stream_invalid;
    }
    if (written != expected) return Refusal::rows_missing;
    return read == size ? Refusal::none : Refusal::bytes_after_stream;
}

// ISA-L's inflate gets the stream in one piece (fed chunk by chunk, it copies its 32 KB of
// history at every chunk's end), without its zlib header and check value, which are
// checked here (the check value with libdeflate's Adler-32, about twice as fast here as
// ISA-L's). Once the rows are full it gets one byte of room more: a stream that fills it
// holds rows too many.
Refusal Inflaters::with_isal(const StreamParts& parts, unsigned char* out, std::size_t expected) {
    const auto [stream, size] = joined(parts);
    if (size < 2 || !zlib_header_takes(stream[0], stream[1])) return Refusal::stream_invalid;
    if (!isal_) isal_ = std::make_unique<inflate_state>();
    inflate_state& state = *isal_;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    state.next_in = const_cast<unsigned char*>(stream + 2);
    state.avail_in = static_cast<std::uint32_t>(size - 2);
    state.next_out = out;
    state.avail_out = static_cast<std::uint32_t>(expected);
    unsigned char spare = 0;
    bool past_rows = false;
    while (state.block_state != ISAL_BLOCK_FINISH) {
        if (state.avail_out == 0) {
            if (past_rows) return Refusal::rows_too_many;
            state.next_out = &spare;
            state.avail_out = 1;
            past_rows = true;
        }
        const std::uint32_t in_before = state.avail_in, out_before = state.avail_out;
        const int result = isal_inflate(&state);
        if (result < 0) return Refusal::stream_invalid;
        if (state.block_state != ISAL_BLOCK_FINISH && state.avail_in == in_before && state.avail_out == out_before) {
            return Refusal::stream_invalid;  // cut short: it needs bytes that are not there
        }
    }
    if (past_rows && state.avail_out == 0) return Refusal::rows_too_many;
    // What it read ahead and did not use is still input: the check value, and whatever
    // follows it.
    const std::size_t left = state.avail_in + std::size_t(std::max(0, state.read_in_length) / 8);
    if (left < 4 || png_bytes::get_u32(stream + size - left) != libdeflate_adler32(1, out, state.total_out)) {
        return Refusal::stream_invalid;
    }
    if (state.total_out < expected) return Refusal::rows_missing;
    return left > 4 ? Refusal::bytes_after_stream : Refusal::none;
}

}  // namespace varnick
