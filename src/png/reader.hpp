#pragma once
// A fast reader for the PNGs kits nearly always are: 8-bit colour with alpha, not
// interlaced. It takes only files that are whole and valid in every part it reads (every
// chunk's checksum, the zlib stream and its checksum, the exact amount of image data),
// and leaves every other file to the image library, which then decides as it always did.
// So the pixels of a file it takes are those any PNG decoder gives, and a file it does not
// take is decoded, or refused, exactly as before. It takes about half the image library's
// time for a kit.

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "png/bytes.hpp"
#include "png/inflaters.hpp"

namespace varnick {

class PngReader {
public:
    PngReader();
    ~PngReader();
    PngReader(PngReader&& other) noexcept;
    PngReader& operator=(PngReader&& other) noexcept;

    /// Decodes `data` into `out` (8-bit, blue green red alpha, fresh memory) and returns
    /// true when the file is one this reader takes. Otherwise returns false with `out`
    /// empty: the file is not necessarily broken, but only the image library may say.
    bool decode(const unsigned char* data, std::size_t size, cv::Mat& out);
    /// The same, for a file whose opening chunks were walked already.
    bool decode(const png_bytes::Opening& opening, cv::Mat& out);

    /// Why the last decode() did not take its file; `none` when it did.
    png_bytes::Refusal refusal() const { return refusal_; }

    /// The largest images this reader takes (far below any limit of the image library's);
    /// larger ones go to the image library.
    static constexpr std::size_t kMaxReaderPixels = std::size_t(1) << 20;
    static constexpr std::uint32_t kMaxSide = 16384;

private:
    png_bytes::Refusal decode_ordinary(const png_bytes::Opening& opening, cv::Mat& out);
    png_bytes::Refusal find_image_data(const png_bytes::Opening& opening);

    png_bytes::Refusal refusal_ = png_bytes::Refusal::none;
    Inflaters inflaters_;
    StreamParts image_data_;               ///< the image data chunks of the file in hand, in order
    std::vector<unsigned char> filtered_;  ///< the inflated rows, each with its filter type
};

}  // namespace varnick
