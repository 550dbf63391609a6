#pragma once
// The "Set model = 0" rewrite of one kit text file.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.hpp"
#include "platform/files.hpp"

namespace varnick {

/// The four accepted forms of a model line, each a whole line with its line feed.
extern const std::vector<std::string> model28;

/// Replaces every line of `filedata` that equals an entry of `model28` by "model = 0\n".
void set_model_zero(std::vector<std::string>& filedata);

/// The new contents of a kit text file whose contents are `bytes`: model lines replaced,
/// every line end CR LF. Throws std::runtime_error for a byte `code_page` does not define.
std::string rewrite_model_lines(std::string_view bytes, const platform::CodePage& code_page);

/// A kit text file as read and as it is to be written.
struct TextRewrite {
    std::vector<unsigned char> original;  ///< its bytes
    platform::FileStamp read;             ///< the file as it was read
    std::string text;                     ///< its new contents
};

/// The rewrite of one kit text file, in memory; the run writes it (run/commit.hpp): model
/// lines become "model = 0", every line end becomes CR LF, nothing else changes. Text is
/// read and written strictly in `code_page`. Throws std::system_error for a file that
/// cannot be read, std::runtime_error naming it for a byte `code_page` does not define.
TextRewrite convertir_txt(const std::filesystem::path& configfile, const platform::CodePage& code_page);

}  // namespace varnick
