#pragma once
// The preview's pictures of one collected file: the kit as it is, and the sheet a run
// would write over it, made in memory by the run's own conversion (convertir_kit_pes5).
// The file is only read.

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "kit/kit_texture.hpp"

namespace varnick::preview {

namespace fs = std::filesystem;

struct KitPictures {
    /// The file's pixels, 8-bit BGRA whatever its depth and channels; empty when it is no
    /// image (a text file) or cannot be read or decoded, which `as_it_is_error` then says.
    cv::Mat as_it_is;
    std::string as_it_is_error;
    /// The PNG bytes a run would write over the file; empty when it would write none.
    std::vector<unsigned char> png;
    /// Those bytes decoded (8-bit BGRA, 1024 x 512); empty with them.
    cv::Mat sheet;
    /// Why there is no sheet, when the conversion failed (a run would stop there).
    std::string sheet_error;
};

/// Makes the pictures of kits with one template, decoded once. Safe to use from several
/// threads at once.
class SheetMaker {
public:
    explicit SheetMaker(fs::path template_path) : sheet_(std::move(template_path)) {}

    /// The pictures of `kit`, a file a run collects.
    KitPictures pictures(const fs::path& kit);

private:
    TemplateSheet sheet_;
};

/// `image` (8 or 16 bits; one, two, three or four channels) as 8-bit BGRA.
cv::Mat as_bgra8(const cv::Mat& image);

}  // namespace varnick::preview
