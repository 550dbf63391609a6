#include "kit/piece_geometry.hpp"

#include <cmath>
#include <cstddef>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnick {

// Rectangles are (x, y, width, height): columns before rows.
const std::array<Piece, 6> region_table = {{
    {"shirt_short", {0, 0, 482, 323}, false, {575, 512}, {0, 0}},
    {"rotated_socks", {389, 323, 123, 189}, true, {240, 162}, {733, 0}},
    {"sleeves", {0, 322, 390, 190}, false, {450, 350}, {574, 162}},
    {"captain", {482, 180, 30, 41}, false, {51, 60}, {973, 0}},
    {"collar", {482, 0, 30, 180}, false, {58, 164}, {678, 0}},
    {"u_short", {140, 208, 44, 43}, false, {104, 104}, {574, 0}},
}};

namespace {

// Four byte-wise sums of 2 x 2 blocks, rounded as the warp rounds them: (sum + 2) / 4.
// `top` and `bottom` are two rows; byte i of `out` takes bytes i and i + step of each.
void block_means(const unsigned char* top, const unsigned char* bottom, std::size_t step, std::size_t bytes,
                 unsigned char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    auto widened = [&](const unsigned char* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    for (; i + 8 <= bytes; i += 8) {
        __m128i sum = _mm_add_epi16(_mm_add_epi16(widened(top + i), widened(top + i + step)),
                                    _mm_add_epi16(widened(bottom + i), widened(bottom + i + step)));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, zero));
    }
#endif
    for (; i < bytes; ++i) {
        out[i] = static_cast<unsigned char>((top[i] + top[i + step] + bottom[i] + bottom[i + step] + 2u) >> 2);
    }
}

// rotate_bound(image, 270) of an 8-bit image whose rows and columns are both odd, as the
// library's bilinear warp computes it: the turned canvas (columns become rows) samples
// the input exactly halfway between four pixels, input row c - 0.5 and column
// w - 0.5 - r for output row r and column c. So the input is turned exactly (output row r
// takes input column w - 1 - r) onto a canvas with a row and a column of zeros before it,
// and each output pixel is the mean of a 2 x 2 block of that, rounded as the library's
// fixed-point weights of a quarter each round it. About a third of the warp's time.
cv::Mat turned_270_odd(const cv::Mat& image) {
    const int h = image.rows, w = image.cols;
    const std::size_t pixel = image.elemSize();
    cv::Mat padded(w + 1, h + 1, image.type(), cv::Scalar::all(0));
    cv::Mat turned = padded(cv::Rect(1, 1, h, w));
    cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    CV_Assert(turned.data == padded.ptr(1) + pixel);  // turned in place, not into new memory
    cv::Mat out(w, h, image.type());
    for (int r = 0; r < w; ++r) block_means(padded.ptr(r), padded.ptr(r + 1), pixel, h * pixel, out.ptr(r));
    return out;
}

}  // namespace

cv::Mat rotate_bound(const cv::Mat& image, double angle) {
    if (angle == 270 && image.depth() == CV_8U && image.rows % 2 == 1 && image.cols % 2 == 1) {
        return turned_270_odd(image);
    }
    return rotate_bound_by_warp(image, angle);
}

cv::Mat rotate_bound_by_warp(const cv::Mat& image, double angle) {
    const int h = image.rows;
    const int w = image.cols;
    const int cX = w / 2;
    const int cY = h / 2;
    cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(cX), static_cast<float>(cY)), -angle, 1.0);
    const double cos = std::abs(M.at<double>(0, 0));
    const double sin = std::abs(M.at<double>(0, 1));
    const int nW = static_cast<int>(h * sin + w * cos);
    const int nH = static_cast<int>(h * cos + w * sin);
    M.at<double>(0, 2) += nW / 2.0 - cX;
    M.at<double>(1, 2) += nH / 2.0 - cY;
    cv::Mat rotated;
    cv::warpAffine(image, rotated, M, cv::Size(nW, nH));
    return rotated;
}

bool is_pes6_shape(const cv::Mat& kit) {
    return kit.rows == kKitRows && kit.cols == kKitCols && kit.channels() == kKitChannels;
}

void paste_pieces(const cv::Mat& kit, cv::Mat& target) {
    // A piece of another type would be scaled into fresh memory instead of the target.
    CV_Assert(kit.type() == target.type());
    for (const Piece& piece : region_table) {
        cv::Mat cut = kit(piece.source);
        if (piece.rotated) cut = rotate_bound(cut, 270);
        // Scaling straight into the target rectangle is the paste: all four channels
        // are overwritten, nothing is blended.
        cv::Mat into = target(cv::Rect(piece.target, piece.scaled));
        cv::resize(cut, into, piece.scaled);
    }
}

}  // namespace varnick
