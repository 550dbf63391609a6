#pragma once
// The work on one collected file: dispatch by suffix, and the conversion of a PES6 kit
// texture (512 x 512, 4 channels) into the PES5 layout on a copy of the template.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/code_page.hpp"

namespace varnick {

namespace fs = std::filesystem;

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
/// (bilinear, border of zeros in every channel).
cv::Mat rotate_bound(const cv::Mat& image, double angle);

/// The acceptance test: 512 rows, 512 columns, 4 channels.
bool is_pes6_shape(const cv::Mat& kit);

/// Cuts, scales and pastes the six pieces of an accepted 8-bit kit into `target`, a
/// copy of the template.
void paste_pieces(const cv::Mat& kit, cv::Mat& target);

/// Turns 16-bit samples into 8-bit ones; other depths than 8 and 16 bits are refused.
void to_8bit(cv::Mat& image, const std::string& what);

/// Decodes a template image and checks that the pieces fit it.
cv::Mat decode_template(const std::vector<unsigned char>& bytes, const fs::path& path);

/// True when the path's suffix is exactly ".txt" (letter case included).
bool is_kit_text(const fs::path& kit);

/// The two lines of the conversion log, each ending in "\n".
std::string size_rejection_line(const std::string& timestamp, const std::string& kit, int cols, int rows,
                                int channels);
std::string encode_failure_line(const std::string& timestamp, const std::string& kit);

/// What a batch run passes to the per-file work.
struct ConversionContext {
    fs::path folder_selected;  ///< the uni folder; the conversion log lies directly in it
    fs::path template_path;    ///< the template, relative to the working directory
    platform::CodePage code_page;
};

enum class KitOutcome { converted, rejected, encode_failed, text_rewritten };

/// Handles one collected file: a kit text file goes to the model rewrite, every other
/// path is converted as a kit texture or logged as rejected. Any other failure throws.
KitOutcome convertir_kit_pes5(const fs::path& kit, const ConversionContext& context);

/// Keeps the image library from writing its own warnings to the console.
void quiet_image_library();

}  // namespace varnick
