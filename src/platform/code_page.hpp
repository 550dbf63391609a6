#pragma once
// Text in the system's code page, converted strictly both ways: a byte sequence the code
// page does not define, or a character it cannot represent, is an error, never a guess.
// Inside the program text is UTF-8.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnick::platform {

class CodePage {
public:
    /// `name` is an iconv code set name ("UTF-8", "CP1252", "CP932") or, on Windows, a
    /// code page number ("1252", "932").
    explicit CodePage(std::string name);

    /// The code page for text files: Windows' ANSI code page; elsewhere the code set of
    /// the user's locale (LC_CTYPE from the environment), the C locale being UTF-8.
    static CodePage system_default();

    const std::string& name() const { return name_; }

    /// Bytes in this code page to UTF-8; throws std::runtime_error naming the bad byte.
    std::string decode(std::string_view bytes) const;
    /// UTF-8 to bytes in this code page; throws std::runtime_error naming the character.
    std::string encode(std::string_view utf8) const;

private:
    std::string name_;
};

/// A path as UTF-8 text (the file system's names are taken to be in `code_page` where
/// they are bytes); throws when a name is not valid in it.
std::string path_text(const std::filesystem::path& path, const CodePage& code_page);

/// Splits text into lines. CR LF, a lone CR and LF each end a line and become "\n";
/// a last line without an end keeps none.
std::vector<std::string> split_lines(std::string_view text);

/// Every "\n" written as CR LF.
std::string with_crlf(std::string_view text);

}  // namespace varnick::platform
