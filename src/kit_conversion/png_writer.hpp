#pragma once
// A PNG writer for target sheets: 8-bit colour with alpha, not interlaced, one IDAT chunk
// compressed with libdeflate, no other chunks. About twice as fast as the image library's
// writer for our sheets, and the files are smaller; decoding gives the same pixels.

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

struct libdeflate_compressor;

namespace varnick {

/// How each row is predicted from its neighbours before compression (PNG filter types).
enum class PngFilter : unsigned char { none = 0, sub = 1, up = 2 };

class PngWriter {
public:
    /// `level` is libdeflate's compression level (1 fastest to 12 smallest).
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
    libdeflate_compressor* compressor_ = nullptr;  ///< made at the first encode
    std::vector<unsigned char> filtered_;          ///< the filtered rows, written whole by every encode
};

}  // namespace varnick
