/*
 * Converts between a code page and UTF-8 with UTF-16 as the middle step, since the Windows calls
 * go only to and from wide text. to_wide and from_wide each call the system once to measure and
 * check, then again to fill a string of that size, and throw when the text does not convert.
 * decode and encode chain the two with the code pages swapped and add a check for 1252; path_text
 * starts from wide text and needs only from_wide.
 */
#include <cstdio>
#include <stdexcept>

#include "platform/code_page.hpp"
#include "platform/windows.hpp"

namespace varnick::platform {
namespace {

UINT number_of(const std::string& name) {
    if (name == "UTF-8") return CP_UTF8;
    // std::stoul throws for a name that does not start with a number.
    return static_cast<UINT>(std::stoul(name));
}

// Windows maps these five bytes of code page 1252 to control characters; they are not
// characters of the code page, and files must read the same on every system.
bool undefined_in_1252(unsigned char b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

std::wstring to_wide(UINT cp, std::string_view bytes, const std::string& name) {
    // The call returns 0 for empty text, just as it does for a failure.
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) {
        // Find the first byte that fails, for a useful message.
        std::size_t bad = 0;
        // The longest prefix that converts ends right before the bad byte: with 61 62 FF in UTF-8,
        // lengths 1 and 2 pass, so bad is 2. The loop goes on after a failure because a prefix can
        // end inside a character: C3 A9 fails at length 1 and passes at 2.
        for (std::size_t end = 1; end <= bytes.size(); ++end) {
            if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(end), nullptr, 0) > 0) {
                bad = end;
            }
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[bad < bytes.size() ? bad : 0]));
        throw std::runtime_error("byte " + std::string(hex) + " at offset " + std::to_string(bad) +
                                 " is not valid in code page " + name);
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return wide;
}

std::string from_wide(UINT cp, std::wstring_view wide, const std::string& name) {
    if (wide.empty()) return {};
    BOOL used_default = FALSE;
    bool utf8 = cp == CP_UTF8;
    // For UTF-8 the flag makes a lone surrogate fail, and the call accepts no used_default
    // pointer. Other code pages put a default character for what they lack, which used_default
    // reports; the flag keeps look-alikes from being substituted unreported.
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                utf8 ? nullptr : &used_default);
    if (n <= 0 || used_default) throw std::runtime_error("a character cannot be written in code page " + name);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

CodePage CodePage::system_default() { return CodePage(std::to_string(GetACP())); }

std::string CodePage::decode(std::string_view bytes) const {
    UINT cp = number_of(name_);
    if (cp == 1252) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (undefined_in_1252(static_cast<unsigned char>(bytes[i]))) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[i]));
                throw std::runtime_error("byte " + std::string(hex) + " at offset " + std::to_string(i) +
                                         " is not valid in code page " + name_);
            }
        }
    }
    return from_wide(CP_UTF8, to_wide(cp, bytes, name_), "UTF-8");
}

std::string CodePage::encode(std::string_view utf8) const {
    UINT cp = number_of(name_);
    std::string out = from_wide(cp, to_wide(CP_UTF8, utf8, "UTF-8"), name_);
    // This check has to follow the conversion: U+0081 becomes byte 0x81 without setting
    // used_default.
    if (cp == 1252) {
        for (char c : out) {
            if (undefined_in_1252(static_cast<unsigned char>(c))) {
                throw std::runtime_error("a character cannot be written in code page " + name_);
            }
        }
    }
    return out;
}

std::string path_text(const std::filesystem::path& path, const CodePage&) {
    // A lone surrogate (NTFS allows one in a name) has no UTF-8 form: an error, not a guess.
    return from_wide(CP_UTF8, path.native(), "UTF-8");
}

}  // namespace varnick::platform
