#pragma once
// Where the six pieces of a PES6 kit go on the PES5 sheet: the region table, the quarter
// turn of the socks and the paste.

#include <array>
#include <opencv2/core.hpp>

namespace varnick {

/// One piece of the region table: cut `source` from the kit, turn it by a quarter
/// (socks only), scale it to `scaled` and paste it at `target`.
struct Piece {
    const char* name;
    cv::Rect source;
    bool rotated;
    cv::Size scaled;
    cv::Point target;
};

/// The six pieces in the order they are cut, scaled and pasted; later pastes cover
/// earlier ones where they overlap.
extern const std::array<Piece, 6> region_table;

inline constexpr int kKitRows = 512;
inline constexpr int kKitCols = 512;
inline constexpr int kKitChannels = 4;
inline constexpr int kSheetRows = 512;
inline constexpr int kSheetCols = 1024;

/// `image` turned clockwise by `angle` degrees on a canvas the size of its bounding box
/// (bilinear, border of zeros in every channel). The socks' turn (270 degrees, odd rows
/// and columns, 8-bit) is worked out directly, to the warp's pixels.
cv::Mat rotate_bound(const cv::Mat& image, double angle);

/// The same through the image library's warp, for every angle: what the direct turn is
/// compared with.
cv::Mat rotate_bound_by_warp(const cv::Mat& image, double angle);

/// The acceptance test: 512 rows, 512 columns, 4 channels.
bool is_pes6_shape(const cv::Mat& kit);

/// Cuts, scales and pastes the six pieces of an accepted 8-bit kit into `target`, a
/// copy of the template.
void paste_pieces(const cv::Mat& kit, cv::Mat& target);

}  // namespace varnick
