/*
 * Decodes an 8-bit RGBA PNG into a BGRA matrix in three steps: list the IDAT chunks, inflate them
 * as one zlib stream into a buffer of filtered rows, then undo each row's filter from the top
 * down. The first step that fails ends the decode with its Refusal, kept in refusal_, and the
 * caller gets an empty matrix. The chunk list, row buffer and inflaters belong to the reader, so a
 * later decode can reuse their memory and two decodes must not share one reader at once.
 */
#include "png/reader.hpp"

#include <cstdint>
#include <iterator>
#include <new>

#include "png/bytes.hpp"
#include "png/filters.hpp"

namespace varnick {
namespace {

using namespace png_bytes;

// False when a row names a filter type the format does not have.
bool unfilter_rows(const unsigned char* rows, int cols, cv::Mat& out, const unsigned char* zeros) {
    using Unfilter = void (*)(const unsigned char*, const unsigned char*, int, unsigned char*);
    // Indexed by the row's filter type byte, so the order is PNG's own numbering, 0 to 4.
    static constexpr Unfilter kByType[] = {png_filters::unfilter_none, png_filters::unfilter_sub,
                                           png_filters::unfilter_up, png_filters::unfilter_average,
                                           png_filters::unfilter_paeth};
    const std::size_t row_bytes = 1 + 4 * std::size_t(cols);
    for (int y = 0; y < out.rows; ++y, rows += row_bytes) {
        if (rows[0] >= std::size(kByType)) return false;
        // The row above is read back from `out`, already decoded, so rows must go top to bottom.
        kByType[rows[0]](rows + 1, y == 0 ? zeros : out.ptr(y - 1), cols, out.ptr(y));
    }
    return true;
}

}  // namespace

PngReader::PngReader() = default;
PngReader::~PngReader() = default;
PngReader::PngReader(PngReader&& other) noexcept = default;
PngReader& PngReader::operator=(PngReader&& other) noexcept = default;

bool PngReader::decode(const unsigned char* data, std::size_t size, cv::Mat& out) {
    return decode(read_opening(data, size), out);
}

bool PngReader::decode(const Opening& opening, cv::Mat& out) {
    // Without this, create() could reuse a matrix of the same size and overwrite pixels shared
    // with other cv::Mat headers.
    out.release();
    refusal_ = Refusal::none;
    try {
        refusal_ = decode_ordinary(opening, out);
    } catch (const std::bad_alloc&) {
        refusal_ = Refusal::out_of_memory;
    } catch (const cv::Exception&) {  // out of memory inside the image library
        refusal_ = Refusal::out_of_memory;
    }
    if (refusal_ == Refusal::none) return true;
    out.release();
    return false;
}

Refusal PngReader::decode_ordinary(const Opening& opening, cv::Mat& out) {
    if (const Refusal why = find_image_data(opening); why != Refusal::none) return why;
    const std::uint32_t cols = opening.header->width, rows = opening.header->height;
    // One filter byte and four per pixel: 100 by 50 pixels take 401 * 50 = 20050 bytes.
    const std::size_t expected = std::size_t(1 + 4 * std::size_t(cols)) * rows;
    filtered_.resize(expected);
    // Success means exactly `expected` bytes, so unfilter_rows needs no bounds checks on its
    // input.
    if (const Refusal why = inflaters_.inflate(image_data_, filtered_.data(), expected); why != Refusal::none)
        return why;
    out.create(static_cast<int>(rows), static_cast<int>(cols), CV_8UC4);
    const std::vector<unsigned char> zeros(4 * std::size_t(cols), 0);
    return unfilter_rows(filtered_.data(), static_cast<int>(cols), out, zeros.data()) ? Refusal::none
                                                                                      : Refusal::filter_invalid;
}

// Takes the opening's header and chunks, then walks on up to IEND gathering the image data.
Refusal PngReader::find_image_data(const Opening& opening) {
    if (!opening.header) return opening.refusal;
    const Header& header = *opening.header;
    if (!is_rgba8(header)) return Refusal::not_rgba8;
    if (header.width > kMaxSide || header.height > kMaxSide ||
        std::size_t(header.width) * header.height > kMaxReaderPixels) {
        return Refusal::too_large;
    }
    // Ancillary chunks (text, colour space, resolution, ...) may come before the image
    // data: the pixels as decoded do not depend on them. A critical one (a palette, a
    // second header, ...) may not.
    for (const Chunk& chunk : opening.before_data) {
        if (!chunk.ancillary()) return Refusal::critical_chunk;
    }
    if (!opening.first_data) return opening.refusal;

    image_data_.clear();
    image_data_.emplace_back(opening.first_data->body, opening.first_data->length);
    // A copy, so the const opening keeps its place and can be decoded again.
    ChunkWalker walk = opening.rest;
    bool image_data_ended = false;
    while (const std::optional<Chunk> chunk = walk.next()) {
        if (chunk->type == kIDAT) {
            if (image_data_ended) return Refusal::data_split;
            image_data_.emplace_back(chunk->body, chunk->length);
        } else if (chunk->type == kIEND) {
            return chunk->length != 0 ? Refusal::no_data : Refusal::none;
        } else if (!chunk->ancillary()) {
            return Refusal::critical_chunk;
        } else {
            // Only a further IDAT makes this gap an error: IDAT, text, IEND passes, IDAT, text,
            // IDAT is data_split.
            image_data_ended = true;
        }
    }
    // Reached when the chunks stop before an IEND.
    return walk.refusal();
}

}  // namespace varnick
