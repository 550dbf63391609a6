/*
 * Converts text between UTF-8 and a named code page through iconv, and finds the code page of the
 * user's locale. decode and encode each open a Converter for one call, run the whole text through
 * it, and turn the offset of a failure into an exception that names the byte or the character.
 * path_text goes through decode, since file names are bytes here.
 */
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/code_page.hpp"

namespace varnick::platform {
namespace {

std::string hex_byte(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// Reads the code point that starts at `p` in valid UTF-8, for error messages.
std::string code_point_at(std::string_view utf8, std::size_t offset) {
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(utf8[offset + i]); };
    unsigned long cp = u(0);
    std::size_t len = cp < 0x80 ? 1 : cp < 0xE0 ? 2 : cp < 0xF0 ? 3 : 4;
    if (len > 1) {
        // The lead byte keeps its low 5, 4 or 3 bits for lengths 2, 3 and 4. For E2 82 AC, cp goes
        // from 2 to 0x82 to 0x20AC, printed as U+20AC.
        cp &= 0x3F >> (len - 1);
        for (std::size_t i = 1; i < len && offset + i < utf8.size(); ++i) cp = (cp << 6) | (u(i) & 0x3F);
    }
    char text[16];
    std::snprintf(text, sizeof text, "U+%04lX", cp);
    return text;
}

class Converter {
public:
    // iconv_open takes the target first. A throw here skips the destructor, so iconv_close does
    // not get the failed descriptor.
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("code page " + (to == "UTF-8" ? from : to) + " is not available");
        }
    }
    ~Converter() { iconv_close(cd_); }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; on failure returns false and the offset of the bad input.
    bool run(std::string_view in, std::string& out, std::size_t& bad_offset) {
        out.assign(in.size() * 4 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char* dst = out.data();
        std::size_t dst_left = out.size();
        while (src_left > 0) {
            if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    // iconv has already moved past what it converted, so the loop resumes there.
                    // Growing may move the buffer, so dst is rebuilt from the count of bytes
                    // written.
                    std::size_t used = out.size() - dst_left;
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    dst_left = out.size() - used;
                    continue;
                }
                // iconv stops at the start of a bad or cut-off sequence: 10 bytes in with 4 left
                // gives offset 6.
                bad_offset = in.size() - src_left;
                return false;
            }
        }
        out.resize(out.size() - dst_left);
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

CodePage CodePage::system_default() {
    // Reads the environment's locale without changing the one the process runs in. It fails for a
    // locale that is not installed.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return CodePage("UTF-8");
    // Copied before freelocale, which may invalidate the string that nl_langinfo_l points to.
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    // The C/POSIX locale reports ASCII; files made by our users are not ASCII-only.
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") codeset = "UTF-8";
    return CodePage(codeset);
}

std::string CodePage::decode(std::string_view bytes) const {
    Converter converter("UTF-8", name_);
    std::string out;
    std::size_t bad = 0;
    if (!converter.run(bytes, out, bad)) {
        throw std::runtime_error("byte " + hex_byte(static_cast<unsigned char>(bytes[bad])) + " at offset " +
                                 std::to_string(bad) + " is not valid in code page " + name_);
    }
    return out;
}

std::string CodePage::encode(std::string_view utf8) const {
    Converter converter(name_, "UTF-8");
    std::string out;
    std::size_t bad = 0;
    if (!converter.run(utf8, out, bad)) {
        throw std::runtime_error("character " + code_point_at(utf8, bad) + " cannot be written in code page " + name_);
    }
    return out;
}

std::string path_text(const std::filesystem::path& path, const CodePage& code_page) {
    try {
        return code_page.decode(path.native());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("the path '" + path.native() + "' is not text in code page " + code_page.name());
    }
}

}  // namespace varnick::platform
