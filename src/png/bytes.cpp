/*
 * Reads a PNG held in memory chunk by chunk, checking bounds, type letters and checksum before
 * handing a chunk out. read_opening drives the walker through the header and the chunks up to the
 * first IDAT, and leaves it ready to continue after that one. Chunks point into the caller's
 * buffer, which must outlive them.
 */
#include "png/bytes.hpp"

#include <libdeflate.h>

#include <cstring>

namespace varnick::png_bytes {
namespace {

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

ChunkWalker::ChunkWalker(const unsigned char* data, std::size_t size) : data_(data), size_(size) {
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        refusal_ = Refusal::not_a_png;
    }
}

std::optional<Chunk> ChunkWalker::next() {
    // A refusal is final: each later call returns nothing and keeps the first reason.
    if (refusal_ != Refusal::none) return std::nullopt;
    auto refuse = [this](Refusal why) {
        refusal_ = why;
        return std::nullopt;
    };
    // Length, type and checksum take 4 bytes each, so 12 is the smallest chunk. Running out of
    // data exactly at a chunk's end is also cut_short.
    if (size_ - pos_ < 12) return refuse(Refusal::cut_short);
    const std::uint32_t length = get_u32(data_ + pos_);
    if (length > kMaxChunkLength) return refuse(Refusal::chunk_too_long);
    // Subtracting cannot wrap after the check above, and no sum can overflow. With 30 bytes left,
    // a length of 18 fits and 19 is refused.
    if (length > size_ - pos_ - 12) return refuse(Refusal::cut_short);
    const unsigned char* type = data_ + pos_ + 4;
    if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3])) {
        return refuse(Refusal::type_not_letters);
    }
    const unsigned char* body = type + 4;
    // The checksum covers type and body but not the length field.
    if (libdeflate_crc32(0, type, 4 + std::size_t(length)) != get_u32(body + length)) {
        return refuse(Refusal::checksum_wrong);
    }
    pos_ += 12 + std::size_t(length);
    return Chunk{get_u32(type), body, length};
}

std::optional<Header> read_header(const Chunk& first, Refusal& why) {
    if (first.type != kIHDR || first.length != 13) {
        why = Refusal::no_header;
        return std::nullopt;
    }
    const unsigned char* b = first.body;
    // The length check above makes these 13 byte reads valid; depth, colour type and the rest are
    // passed on unchecked.
    Header header{get_u32(b), get_u32(b + 4), b[8], b[9], b[10], b[11], b[12]};
    if (header.width == 0 || header.height == 0) {
        why = Refusal::header_invalid;
        return std::nullopt;
    }
    return header;
}

Opening read_opening(const unsigned char* data, std::size_t size) {
    Opening opening{std::nullopt, {}, std::nullopt, ChunkWalker(data, size), Refusal::none};
    ChunkWalker& walk = opening.rest;
    const std::optional<Chunk> first = walk.next();
    if (!first) {
        opening.refusal = walk.refusal();
        return opening;
    }
    opening.header = read_header(*first, opening.refusal);
    if (!opening.header) return opening;
    while (const std::optional<Chunk> chunk = walk.next()) {
        if (chunk->type == kIDAT) {
            opening.first_data = chunk;
            return opening;
        }
        if (chunk->type == kIEND) {
            opening.refusal = Refusal::no_data;
            return opening;
        }
        opening.before_data.push_back(*chunk);
    }
    // The walk ended without IDAT or IEND, so the walker holds a refusal; the header stays filled
    // in, and callers must look at refusal too.
    opening.refusal = walk.refusal();
    return opening;
}

bool is_rgba8(const Header& header) {
    const unsigned char tail[5] = {header.depth, header.colour_type, header.compression, header.filter,
                                   header.interlace};
    return std::memcmp(tail, kRgba8HeaderTail, sizeof tail) == 0;
}

}  // namespace varnick::png_bytes
