// Makes, at build time, the parts of varnick-batch's manual page and bash completion that
// name its options, from the one list of them (options.def).
// Usage: varnick-cli-docs manual|completion TEMPLATE OUTPUT
//   manual      the TEMPLATE line ".\" OPTIONS" becomes an entry per option
//   completion  @OPTIONS@ becomes the long options, @FOLDER_OPTIONS@ and @PNG_OPTIONS@ the
//               options whose value is a folder or a PNG file, joined by '|'
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Option {
    std::string names, value, manual;
};

const std::vector<Option> kOptions = {
#define VARNICK_OPTION(names, value, with_restore, field, help, manual) {names, value ? value : "", manual},
#include "cli/options.def"
#undef VARNICK_OPTION
};

// `text` as roff spells it: a minus sign is "\-".
std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The line that names an option in the manual page.
std::string manual_head(const Option& option) {
    const std::size_t comma = option.names.find(", ");
    if (comma != std::string::npos) {
        return ".BR " + roff(option.names.substr(0, comma)) + " \", \" " + roff(option.names.substr(comma + 2));
    }
    if (!option.value.empty()) return ".BI " + roff(option.names) + " \" " + option.value + "\"";
    return ".B " + roff(option.names);
}

std::string manual_options() {
    std::string out;
    for (const Option& option : kOptions) out += ".TP\n" + manual_head(option) + "\n" + option.manual + "\n";
    return out;
}

// The long options, separated by `between`; with `value` only those whose value it names.
std::string long_options(const std::string& between, const std::vector<std::string>& values = {}) {
    std::string out;
    for (const Option& option : kOptions) {
        bool wanted = values.empty();
        for (const std::string& value : values) wanted = wanted || option.value == value;
        if (!wanted) continue;
        const std::size_t dashes = option.names.rfind("--");
        out += (out.empty() ? "" : between) + option.names.substr(dashes);
    }
    return out;
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: varnick-cli-docs manual|completion TEMPLATE OUTPUT\n";
        return 2;
    }
    const std::string kind = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    if (!in || (kind != "manual" && kind != "completion")) {
        std::cerr << "varnick-cli-docs: cannot read " << argv[2] << " or no such kind: " << kind << "\n";
        return 2;
    }
    if (kind == "manual") {
        const std::string marker = ".\\\" OPTIONS\n";
        if (text.find(marker) == std::string::npos) {
            std::cerr << "varnick-cli-docs: " << argv[2] << " has no line .\\\" OPTIONS\n";
            return 2;
        }
        replace_all(text, marker, manual_options());
    } else {
        replace_all(text, "@OPTIONS@", long_options(" "));
        replace_all(text, "@FOLDER_OPTIONS@", long_options("|", {"DIR", "FOLDER"}));
        replace_all(text, "@PNG_OPTIONS@", long_options("|", {"PATH"}));
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
