#pragma once
// What the image library's decoder will report for a PNG (columns, rows, channels),
// predicted from its first chunks without decoding any pixel.

#include <cstddef>
#include <optional>

#include "png/bytes.hpp"

namespace varnick {

struct DecodedShape {
    int cols;
    int rows;
    int channels;
};

/// The columns, rows and channels that the image library's decoder gives this PNG when
/// reading it unchanged: grey is 1 channel; colour and palette are 3, or 4 with a valid
/// tRNS chunk; grey with alpha and colour with alpha are 4. Nothing when the bytes are not
/// a PNG whose signature, header and chunks up to the image data are whole and valid:
/// such files must be decoded in full to learn what the decoder makes of them.
std::optional<DecodedShape> decoded_shape(const unsigned char* data, std::size_t size);
/// The same, from a file's opening chunks walked already.
std::optional<DecodedShape> decoded_shape(const png_bytes::Opening& opening);

}  // namespace varnick
