#pragma once
// The wording shared by a run and a restore: counts and the one-line report of a failure.

#include <cstddef>
#include <filesystem>
#include <string>

namespace varnick {

/// `n` and the word for one or many of what it counts: "1 kit", "3 kits".
std::string counted(std::size_t n, const char* one, const char* many);

/// The note a summary ends with when `n` temporary files of a stopped run or restore were
/// removed: "; 2 leftover temporary files of an interrupted run removed"; empty for none.
std::string leftovers_note(std::size_t n);

/// What a run says when it cannot keep originals in its folder of originals (its record
/// cannot be read or written, or another run or restore holds the folder).
inline constexpr char kOriginalsRefused[] = "The originals cannot be kept: no kit was touched.";

/// The window's entry that puts back every run kept in the uni folder's folder of originals.
inline constexpr char kPutBackKept[] = "Put Back Everything Since the First Kept Run";

/// What the dry run says of a folder of originals inside the uni folder, which a run passes by.
inline constexpr char kSkippedOriginals[] = "passed by: it holds originals kept by Varnick";

/// The one-line report of a failure at `file`: the cause with line breaks flattened,
/// naming the file once whatever the cause's wording.
std::string failure_line(const std::filesystem::path& file, const std::string& cause);

}  // namespace varnick
