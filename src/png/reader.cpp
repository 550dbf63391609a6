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
    static constexpr Unfilter kByType[] = {png_filters::unfilter_none, png_filters::unfilter_sub,
                                           png_filters::unfilter_up, png_filters::unfilter_average,
                                           png_filters::unfilter_paeth};
    const std::size_t row_bytes = 1 + 4 * std::size_t(cols);
    for (int y = 0; y < out.rows; ++y, rows += row_bytes) {
        if (rows[0] >= std::size(kByType)) return false;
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
    out.release();
    refusal_ = Refusal::none;
    try {
        refusal_ = decode_plain(data, size, out);
    } catch (const std::bad_alloc&) {
        refusal_ = Refusal::out_of_memory;
    } catch (const cv::Exception&) {  // out of memory inside the image library
        refusal_ = Refusal::out_of_memory;
    }
    if (refusal_ == Refusal::none) return true;
    out.release();
    return false;
}

Refusal PngReader::decode_plain(const unsigned char* data, std::size_t size, cv::Mat& out) {
    std::uint32_t cols = 0, rows = 0;
    if (const Refusal why = find_image_data(data, size, cols, rows); why != Refusal::none) return why;
    const std::size_t expected = std::size_t(1 + 4 * std::size_t(cols)) * rows;
    filtered_.resize(expected);
    if (const Refusal why = inflaters_.inflate(image_data_, filtered_.data(), expected); why != Refusal::none)
        return why;
    out.create(static_cast<int>(rows), static_cast<int>(cols), CV_8UC4);
    const std::vector<unsigned char> zeros(4 * std::size_t(cols), 0);
    return unfilter_rows(filtered_.data(), static_cast<int>(cols), out, zeros.data()) ? Refusal::none
                                                                                      : Refusal::filter_invalid;
}

// Walks the chunks up to IEND, reading the header and gathering the image data.
Refusal PngReader::find_image_data(const unsigned char* data, std::size_t size, std::uint32_t& cols,
                                   std::uint32_t& rows) {
    ChunkWalker walk(data, size);
    std::optional<Chunk> chunk = walk.next();
    if (!chunk) return walk.refusal();
    Refusal why = Refusal::none;
    const std::optional<Header> header = read_header(*chunk, why);
    if (!header) return why;
    if (!is_rgba8(*header)) return Refusal::not_rgba8;
    cols = header->width;
    rows = header->height;
    if (cols > kMaxSide || rows > kMaxSide || std::size_t(cols) * rows > kMaxReaderPixels) return Refusal::too_large;

    image_data_.clear();
    bool image_data_ended = false;
    while ((chunk = walk.next())) {
        if (chunk->type == kIDAT) {
            if (image_data_ended) return Refusal::data_split;
            image_data_.emplace_back(chunk->body, chunk->length);
        } else if (chunk->type == kIEND) {
            return image_data_.empty() || chunk->length != 0 ? Refusal::no_data : Refusal::none;
        } else if (!chunk->ancillary()) {
            return Refusal::critical_chunk;  // a palette, a second header, ...
        } else {
            // An ancillary chunk (text, colour space, resolution, ...): the pixels as
            // decoded do not depend on it.
            image_data_ended = !image_data_.empty();
        }
    }
    return walk.refusal();
}

}  // namespace varnick
