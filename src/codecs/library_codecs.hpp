#pragma once
// The image library's decoders and PNG encoder, for the few files our own PNG code leaves
// to them. They live in a module of their own (varnick-codecs) that is loaded the first
// time a file needs it, so that a run of ordinary kits never loads them and the many
// libraries they bring. The module is looked for beside the program (a build tree, the
// Windows folder), then in the private folder it is installed in (../lib/varnick).

#include <filesystem>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <vector>

namespace varnick {

namespace fs = std::filesystem;

/// The image library refused the bytes; what() is its own message.
class LibraryCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The image library refused an image whose header claims more pixels (or a longer side)
/// than its decoder limits allow (see prepare_library_environment).
class LibraryImageTooLarge : public LibraryCodecError {
public:
    LibraryImageTooLarge() : LibraryCodecError("it claims more pixels than the decoder allows") {}
};

/// Decodes `bytes` with the image library into `image` (fresh memory; 8 or 16 bits, the
/// channels the file holds). False, with `image` empty, when no decoder took the bytes.
/// Throws LibraryImageTooLarge for an image beyond the decoder limits, LibraryCodecError
/// when the library fails otherwise, and std::runtime_error when the module cannot be loaded.
bool library_decode(const std::vector<unsigned char>& bytes, cv::Mat& image);

/// Encodes `bgra` (8-bit, four channels) as PNG with the image library's writer into `png`.
/// False when it could not; throws as library_decode does.
bool library_encode_png(const cv::Mat& bgra, std::vector<unsigned char>& png);

/// Where the module is looked for, in order.
std::vector<fs::path> library_codecs_places();

}  // namespace varnick
