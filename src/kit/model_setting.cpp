/*
 * Builds the new contents of a kit text file in memory: the bytes are decoded, split into lines,
 * matched against the model forms, joined and encoded again. The original bytes and the file stamp
 * are returned beside the new text, and nothing is written here.
 */
#include "kit/model_setting.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {

const std::vector<std::string> model28 = {"model=28\n", "model =28\n", "model = 28\n", "model= 28\n"};

void set_model_zero(std::vector<std::string>& filedata) {
    for (std::string& line : filedata) {
        // The whole line must match, line feed included: "model = 280\n", an indented line or a
        // last line without a line feed stays as it is.
        if (std::find(model28.begin(), model28.end(), line) != model28.end()) line = "model = 0\n";
    }
}

std::string rewrite_model_lines(std::string_view bytes, const platform::CodePage& code_page) {
    const std::string text = code_page.decode(bytes);
    std::vector<std::string> filedata = platform::split_lines(text);
    set_model_zero(filedata);
    std::string joined;
    // A replacement adds at most one character, "model=28\n" (9) becoming "model = 0\n" (10), so
    // one spare per line covers the growth.
    joined.reserve(text.size() + filedata.size());
    for (const std::string& line : filedata) joined += line;
    return code_page.encode(platform::with_crlf(joined));
}

namespace {

std::string rewritten_bytes(const std::filesystem::path& configfile, const platform::Bytes& bytes,
                            const platform::CodePage& code_page) {
    try {
        return rewrite_model_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                   code_page);
    } catch (const std::runtime_error& e) {
        // The path is added here because rewrite_model_lines sees only bytes.
        throw std::runtime_error("cannot read '" + platform::display(configfile) + "' as text: " + e.what());
    }
}

}  // namespace

TextRewrite convertir_txt(const std::filesystem::path& configfile, const platform::CodePage& code_page) {
    TextRewrite rewrite;
    // Read outside the try of rewritten_bytes, so a read error keeps its own type and message.
    platform::read_file_into(configfile, rewrite.original, &rewrite.read);
    rewrite.text = rewritten_bytes(configfile, rewrite.original, code_page);
    return rewrite;
}

}  // namespace varnick
