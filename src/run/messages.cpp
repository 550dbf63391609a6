#include "run/messages.hpp"

#include "platform/native_path.hpp"

namespace varnick {

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string leftovers_note(std::size_t n) {
    if (n == 0) return {};
    return "; " + counted(n, "leftover temporary file", "leftover temporary files") + " of an interrupted run removed";
}

std::string failure_line(const std::filesystem::path& file, const std::string& cause) {
    std::string text = cause;
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const std::string name = platform::display(file);
    if (text.find(name) == std::string::npos) text = "'" + name + "': " + text;
    return text;
}

}  // namespace varnick
