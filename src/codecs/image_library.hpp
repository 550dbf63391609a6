#pragma once
// The image library's set-up that every program of ours needs: a cap on the pixels of one
// decoded image, its own console output off, its thread pool off while our workers run.

#include <cstddef>
#include <string>
#include <vector>

namespace varnick {

/// The most pixels the image library may decode for one image: 4096 x 4096, far beyond
/// any kit, so that a file that claims a huge size ends as a clear error instead of taking
/// gigabytes.
inline constexpr std::size_t kDecoderPixelCap = std::size_t(4096) * 4096;

/// The two kinds of setting the image library reads from the environment and ends the
/// process on when it cannot read them: a flag (1, true, True, TRUE, 0, false, False,
/// FALSE) and a size (digits, a number that fits in 64 bits, then nothing or one of KB,
/// Kb, kb, MB, Mb, mb).
enum class LibrarySetting { flag, size };

/// Whether the image library reads `value` as a setting of that kind.
bool library_reads(LibrarySetting kind, const char* value);

/// The image library's pixel cap, as it reads it from the environment.
inline constexpr char kPixelCapVariable[] = "OPENCV_IO_MAX_IMAGE_PIXELS";

/// Makes every setting of the image library in the environment one it can read: it reads
/// most of them as it starts, before main(), and ends the process on a value it cannot
/// read. A pixel cap of the user's that it reads is kept, any other is replaced by
/// kDecoderPixelCap; another setting it could not read is removed, so that its own
/// default holds. This runs by itself before the program's libraries start; calling it
/// again changes nothing more. Returns one line for the user per value replaced or removed.
/// The library's decoders read the cap once, when their module is loaded (the first time
/// a file needs them, see library_codecs.hpp).
std::vector<std::string> prepare_library_environment();

/// Keeps the image library from writing its own warnings to the console; the program's
/// own reports then go through platform::console_error().
void quiet_image_library();

/// The start of each of our programs, named `program` in its notes: DLLs looked for only in
/// the system's and the program's folders (platform::restrict_library_search), the image
/// library's settings made readable (each note printed), and the handlers of Ctrl-C, a
/// kill and a closed terminal installed. The program calls quiet_image_library() once
/// nothing but the image library may write to the console any more.
void start_program(const char* program);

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
