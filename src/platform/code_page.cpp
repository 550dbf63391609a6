/*
 * Cuts text into lines that end in one "\n" whichever line end the source used, and writes such
 * ends back as CR LF.
 */
#include "platform/code_page.hpp"

namespace varnick::platform {

CodePage::CodePage(std::string name) : name_(std::move(name)) {}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // Takes the LF of a CR LF pair as well, so "a\r\nb" gives "a\n" and "b" with no empty
            // line between.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += '\n';
            lines.push_back(std::move(line));
            // A moved-from string has no promised value.
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace varnick::platform
