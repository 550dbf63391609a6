#include "kit_conversion/piece_geometry.hpp"

#include <cmath>
#include <opencv2/imgproc.hpp>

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

cv::Mat rotate_bound(const cv::Mat& image, double angle) {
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
