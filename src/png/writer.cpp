#include "png/writer.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "png/bytes.hpp"
#include "png/filters.hpp"

namespace varnick {
namespace {

using namespace png_bytes;

// Writes a chunk whose body is already in place after its length and type; returns the
// end of the chunk.
unsigned char* finish_chunk(unsigned char* start, std::uint32_t body_size) {
    put_u32(start, body_size);
    const std::uint32_t crc = libdeflate_crc32(0, start + 4, 4 + std::size_t(body_size));
    return put_u32(start + 8 + body_size, crc);
}

// Predicts rows `from` to `to` of the sheet into `out`, each after its filter type byte.
void filter_rows(const cv::Mat& bgra, PngFilter filter, int from, int to, unsigned char* out) {
    const std::size_t row_bytes = 1 + 4 * std::size_t(bgra.cols);
    for (int y = from; y < to; ++y, out += row_bytes) {
        const unsigned char* row = bgra.ptr(y);
        // The first row has nothing above it: up is then the same as none, and says none.
        const PngFilter used = filter == PngFilter::up && y == 0 ? PngFilter::none : filter;
        out[0] = static_cast<unsigned char>(used);
        if (used == PngFilter::sub) {
            png_filters::filter_sub(row, bgra.cols, out + 1);
        } else if (used == PngFilter::up) {
            png_filters::filter_up(row, bgra.ptr(y - 1), bgra.cols, out + 1);
        } else {
            png_filters::filter_none(row, bgra.cols, out + 1);
        }
    }
}

// The memory igzip needs for its hash tables at `level` (none at level 0).
std::size_t level_buffer_size(int level) {
    switch (level) {
        case 0:
            return ISAL_DEF_LVL0_DEFAULT;
        case 1:
            return ISAL_DEF_LVL1_DEFAULT;
        case 2:
            return ISAL_DEF_LVL2_DEFAULT;
        default:
            return ISAL_DEF_LVL3_DEFAULT;
    }
}

// Room for a zlib stream of `raw_size` bytes: igzip writes stored blocks (five bytes of
// header per 64 KB at most) where its compressed blocks would not be smaller, and the
// first bytes' own block and its sync flush (see deflate_sheet) take a few dozen bytes.
// Beyond this the stream does not fit and the encode fails.
std::size_t stream_bound(std::size_t raw_size) { return raw_size + raw_size / 256 + 1024; }

// ISA-L's levels 1 and 2 (2.30, in every instruction set) hash a stream's third byte from
// the address of the stream object instead of from the data when the stream starts with
// no history: which matches the first row finds then depends on where the object lies in
// memory, and the same sheet came out in other (valid) bytes from one run to the next. Its
// finishing step hashes a stream's first bytes right. So the first bytes go alone, with a
// sync flush, through the stateful interface, where its main loop leaves them to the
// finishing step: more than the 3 bytes that step leaves unhashed, no more than the 16
// the main loop needs. The stream then has history, and the rest follows from it.
constexpr std::size_t kFirstBytes = 8;

// One call of igzip's stateful deflate over `size` bytes at `in`, the stream's last when
// `last`.
bool deflate_part(isal_zstream& stream, unsigned char* in, std::size_t size, bool last, int flush) {
    stream.next_in = in;
    stream.avail_in = static_cast<std::uint32_t>(size);
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = flush;
    return isal_deflate(&stream) == COMP_OK && stream.avail_in == 0;
}

// Rows are filtered and compressed a strip at a time: a strip's filtered bytes are still
// in the cache when igzip reads them, and they need a strip's room rather than a sheet's.
constexpr std::size_t kStripBytes = 128 * 1024;

// The zlib stream's header: deflate with a 32 KB window, no dictionary, "fastest" (as
// igzip writes it); its check value follows the deflate data.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};
constexpr std::size_t kZlibTrailer = 4;

// Compresses the sheet's filtered rows into `out` as one zlib stream; its size, or 0 when
// it did not fit. igzip writes the bare deflate data; the header and the check value are
// ours (libdeflate's Adler-32, about twice as fast here as igzip's, over each strip while
// it is in the cache).
std::size_t deflate_sheet(isal_zstream& stream, int level, std::vector<unsigned char>& level_buf, const cv::Mat& bgra,
                          PngFilter filter, std::vector<unsigned char>& strip, unsigned char* out,
                          std::size_t out_size) {
    if (out_size < sizeof kZlibHeader + kZlibTrailer) return 0;
    isal_deflate_init(&stream);
    stream.level = static_cast<std::uint32_t>(level);
    stream.level_buf = level_buf.empty() ? nullptr : level_buf.data();
    stream.level_buf_size = static_cast<std::uint32_t>(level_buf.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    std::memcpy(out, kZlibHeader, sizeof kZlibHeader);
    stream.next_out = out + sizeof kZlibHeader;
    stream.avail_out = static_cast<std::uint32_t>(out_size - sizeof kZlibHeader - kZlibTrailer);
    std::uint32_t adler = 1;
    const std::size_t row_bytes = 1 + 4 * std::size_t(bgra.cols);
    const int strip_rows = static_cast<int>(std::max<std::size_t>(1, kStripBytes / row_bytes));
    strip.resize(std::size_t(std::min(strip_rows, bgra.rows)) * row_bytes);
    if (bgra.rows == 0 && !deflate_part(stream, strip.data(), 0, true, NO_FLUSH)) return 0;
    for (int y = 0; y < bgra.rows; y += strip_rows) {
        const int end = std::min(bgra.rows, y + strip_rows);
        filter_rows(bgra, filter, y, end, strip.data());
        const std::size_t size = std::size_t(end - y) * row_bytes;
        adler = libdeflate_adler32(adler, strip.data(), size);
        const bool last = end == bgra.rows;
        std::size_t done = 0;
        if (y == 0) {
            done = std::min(size, kFirstBytes);
            if (!deflate_part(stream, strip.data(), done, last && done == size, SYNC_FLUSH)) return 0;
        }
        if (done < size && !deflate_part(stream, strip.data() + done, size - done, last, NO_FLUSH)) return 0;
    }
    if (stream.internal_state.state != ZSTATE_END) return 0;
    put_u32(stream.next_out, adler);
    return sizeof kZlibHeader + stream.total_out + kZlibTrailer;
}

}  // namespace

PngWriter::PngWriter(int level, PngFilter filter) : level_(level), filter_(filter) {}

PngWriter::~PngWriter() = default;
PngWriter::PngWriter(PngWriter&& other) noexcept = default;
PngWriter& PngWriter::operator=(PngWriter&& other) noexcept = default;

bool PngWriter::encode(const cv::Mat& bgra, std::vector<unsigned char>& out) {
    out.clear();
    CV_Assert(bgra.type() == CV_8UC4 && bgra.dims == 2);
    const std::size_t row_bytes = 1 + 4 * std::size_t(bgra.cols);
    const std::size_t raw_size = row_bytes * std::size_t(bgra.rows);
    try {
        if (!stream_) {
            level_buf_.resize(level_buffer_size(level_));
            stream_ = std::make_unique<isal_zstream>();
        }
        const std::size_t bound = stream_bound(raw_size);
        if (bound > std::numeric_limits<std::uint32_t>::max() / 2) return false;  // beyond a PNG chunk
        // The stream goes to room of our own, kept from sheet to sheet and never cleared: a
        // sheet's bytes are a fraction of the bound, and only they are copied out.
        if (compressed_room_ < bound) {
            compressed_.reset(new unsigned char[bound]);
            compressed_room_ = bound;
        }
        const std::size_t compressed =
            deflate_sheet(*stream_, level_, level_buf_, bgra, filter_, filtered_, compressed_.get(), bound);
        if (compressed == 0) return false;

        constexpr std::size_t kHead = sizeof kSignature + (12 + 13) + 8;  // up to the IDAT's bytes
        out.reserve(kHead + compressed + 4 + 12);
        out.resize(kHead);
        unsigned char* at = out.data();
        for (unsigned char b : kSignature) *at++ = b;
        unsigned char* chunk = at;
        at = put_u32(at + 4, kIHDR);
        at = put_u32(at, static_cast<std::uint32_t>(bgra.cols));
        at = put_u32(at, static_cast<std::uint32_t>(bgra.rows));
        for (unsigned char b : kRgba8HeaderTail) *at++ = b;
        at = finish_chunk(chunk, 13);
        put_u32(at + 4, kIDAT);

        const std::size_t idat = static_cast<std::size_t>(at - out.data());
        out.insert(out.end(), compressed_.get(), compressed_.get() + compressed);
        out.resize(out.size() + 4 + 12);  // the IDAT's check value and the IEND chunk
        at = finish_chunk(out.data() + idat, static_cast<std::uint32_t>(compressed));
        chunk = at;
        put_u32(chunk + 4, kIEND);
        finish_chunk(chunk, 0);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace varnick
