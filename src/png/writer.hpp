#pragma once
// A PNG writer for target sheets: 8-bit colour with alpha, not interlaced, one IDAT chunk
// compressed with ISA-L's igzip, no other chunks. About three times as fast as the image
// library's writer for our sheets, and the files are smaller; decoding gives the same pixels.

#include <cstddef>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

struct isal_zstream;

namespace varnick {

/// How each row is filtered from its neighbours before compression (PNG filter types).
enum class PngFilter : unsigned char { none = 0, sub = 1, up = 2 };

class PngWriter {
public:
    /// `level` is igzip's compression level, 0 to 3 (3 the slowest; 1 and 2 are alike
    /// on our sheets, 0 is larger).
    explicit PngWriter(int level = 1, PngFilter filter = PngFilter::up);
    ~PngWriter();
    PngWriter(PngWriter&& other) noexcept;
    PngWriter& operator=(PngWriter&& other) noexcept;

    /// Encodes `bgra` (8-bit, four channels, blue green red alpha) into `out`, which is
    /// emptied first. False, with `out` empty, when memory runs out.
    bool encode(const cv::Mat& bgra, std::vector<unsigned char>& out);

private:
    int level_;
    PngFilter filter_;
    std::unique_ptr<isal_zstream> stream_;         ///< made at the first encode (too large for a thread's stack)
    std::vector<unsigned char> level_buf_;         ///< the level's hash tables, made with the stream
    std::vector<unsigned char> filtered_;          ///< a strip of filtered rows, written whole before use
    std::unique_ptr<unsigned char[]> compressed_;  ///< the zlib stream's room, left uncleared
    std::size_t compressed_room_ = 0;
};

}  // namespace varnick
