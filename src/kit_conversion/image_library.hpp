#pragma once
// The image library's set-up that every program of ours needs: a cap on the pixels of one
// decoded image, its own console output off, its thread pool off while our workers run.

#include <cstddef>

namespace varnick {

/// The most pixels the image library may decode for one image: 4096 x 4096, far beyond
/// any kit, so that a file that claims a huge size ends as a clear error instead of taking
/// gigabytes.
inline constexpr std::size_t kDecoderPixelCap = std::size_t(4096) * 4096;

/// Puts kDecoderPixelCap in the environment, unless the user has set a cap of their own.
/// The library's decoders read it once, when their module is loaded (the first time a
/// file needs them, see library_codecs.hpp). Call first thing in main(), while the program
/// has one thread: the environment must not change under other threads.
void cap_decoder_pixels();

/// Keeps the image library from writing its own warnings to the console; the program's
/// own reports then go through platform::console_error().
void quiet_image_library();

/// While it lives, the image library's own thread pool is off (when `ours` is set: our
/// worker threads already keep the cores busy); restored after. Made on the thread that
/// starts the workers, before them.
class ImageLibraryThreads {
public:
    explicit ImageLibraryThreads(bool ours);
    ~ImageLibraryThreads();
    ImageLibraryThreads(const ImageLibraryThreads&) = delete;
    ImageLibraryThreads& operator=(const ImageLibraryThreads&) = delete;

private:
    int saved_;
    bool changed_;
};

}  // namespace varnick
