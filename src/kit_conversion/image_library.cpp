#include "kit_conversion/image_library.hpp"

#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <string>

#include "platform/console.hpp"

namespace varnick {

namespace {
constexpr char kVariable[] = "OPENCV_IO_MAX_IMAGE_PIXELS";
}  // namespace

void cap_decoder_pixels() {
    if (std::getenv(kVariable) != nullptr) return;  // the user's own cap is kept
    const std::string cap = std::to_string(kDecoderPixelCap);
#ifdef _WIN32
    // The C runtime's copy of the environment, which the library reads, and the system's.
    _putenv_s(kVariable, cap.c_str());
#else
    setenv(kVariable, cap.c_str(), 1);
#endif
}

void quiet_image_library() {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    platform::mute_library_output();  // some decoder failures are printed regardless
}

ImageLibraryThreads::ImageLibraryThreads(bool ours) : saved_(cv::getNumThreads()), changed_(ours) {
    if (changed_) cv::setNumThreads(0);
}

ImageLibraryThreads::~ImageLibraryThreads() {
    if (changed_) cv::setNumThreads(saved_);
}

}  // namespace varnick
