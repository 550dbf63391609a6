/*
 * Converts paths between the user's spelling, the form handed to system calls, and UTF-8 text. On
 * Windows normal_folder and os_path both rely on full_path, but a path already in extended form
 * bypasses it, because the system takes such a path literally. Elsewhere std::filesystem does the
 * normalising and os_path passes the native string through. utf8_of and native_of_utf8 mirror each
 * other, so a change to the encoding in one needs its match in the other.
 */
#include "platform/native_path.hpp"

#include <cstdint>
#include <stdexcept>

#ifdef _WIN32
#include <algorithm>

#include "platform/windows.hpp"
#endif

namespace varnick::platform {

// Plain concatenation, because operator/ would add no separator after a root and would let an
// absolute name replace the base.
fs::path join(const fs::path& base, const NativeString& name) {
    NativeString joined = base.native();
    joined += kSeparator;
    joined += name;
    return fs::path(std::move(joined));
}

#ifdef _WIN32

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool starts_with(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The system's full path of `path` (GetFullPathNameW: forward slashes, "." and "..",
// repeated separators, the current drive and folder), of any length. The toolchain's
// std::filesystem rewrites shares and "\\?\" paths onto the current drive and takes a
// path past 260 characters for the working folder, so it is not used here.
std::wstring full_path(const std::wstring& path) {
    if (path.empty()) return path;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path;
        // On success the count leaves out the terminator, so it is below the buffer size; a buffer
        // that is too small gives the size needed with the terminator, which is never below it.
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        // Grown to the size asked for, then tried again; the loop also covers a result that has
        // become longer in between.
        full.resize(n);
    }
}

// Repeated backslashes after the first `keep` characters made one, as the system does
// for paths that it normalises (an extended path it takes literally).
std::wstring single_separators(std::wstring path, std::size_t keep) {
    std::wstring out = path.substr(0, keep);
    for (std::size_t i = keep; i < path.size(); ++i) {
        // The size test lets the first separator after the kept part through even when that part
        // ends in one. With 4 kept, "\\?\C:\\a" becomes "\\?\C:\a".
        if (path[i] == L'\\' && !out.empty() && out.back() == L'\\' && out.size() > keep) continue;
        out += path[i];
    }
    return out;
}

}  // namespace

std::string display(const fs::path& path) {
    const std::wstring& wide = path.native();
    // WideCharToMultiByte treats a length of 0 as an error, so an empty path is answered here.
    if (wide.empty()) return {};
    // Without WC_ERR_INVALID_CHARS a lone surrogate becomes U+FFFD instead of an error.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    }
    return text;
}

fs::path normal_folder(const fs::path& folder) {
    std::wstring normal = folder.native();
    for (wchar_t& c : normal) {
        if (c == L'/') c = L'\\';
    }
    // Slashes are turned first, so "//?/C:/kits" is recognised as extended too.
    if (!starts_with(normal, kExtendedPrefix)) normal = full_path(normal);
    // "C:\uni\" is the folder "C:\uni"; a drive's root ("C:\", "\\?\C:\") keeps its
    // separator, and a share's root "\\server\share\" keeps it too.
    while (normal.size() > 1 && normal.back() == L'\\') {
        const std::wstring shorter = normal.substr(0, normal.size() - 1);
        const bool root = shorter.size() >= 2 && shorter[shorter.size() - 1] == L':';
        const bool share_root = starts_with(shorter, L"\\\\") &&
                                std::count(shorter.begin() + 2, shorter.end(), L'\\') <= 1 &&
                                !starts_with(shorter, kExtendedPrefix);
        if (root || share_root) break;
        normal = shorter;
    }
    return fs::path(normal);
}

NativeString os_path(const fs::path& path) {
    const std::wstring& given = path.native();
    if (starts_with(given, kExtendedPrefix) || starts_with(given, kDevicePrefix)) {
        return single_separators(given, kExtendedPrefix.size());
    }
    // Made absolute before any prefix is added, because "." and ".." are no longer resolved behind
    // it.
    const std::wstring full = full_path(given);
    if (starts_with(full, L"\\\\")) {
        if (starts_with(full, kExtendedPrefix) || starts_with(full, kDevicePrefix)) return full;
        // Drops the two leading backslashes: "\\server\share\a" becomes "\\?\UNC\server\share\a".
        return std::wstring(L"\\\\?\\UNC\\") + full.substr(2);
    }
    if (full.size() >= 2 && full[1] == L':') return std::wstring(kExtendedPrefix) + full;
    return full;  // not a form the extended prefix takes; the system decides
}

fs::path ordinary_form(const std::wstring& extended) {
    // Tested before the shorter prefix, which also matches here and would leave
    // "UNC\server\share".
    if (extended.compare(0, 8, L"\\\\?\\UNC\\") == 0) return fs::path(L"\\\\" + extended.substr(8));
    if (extended.compare(0, 4, L"\\\\?\\") == 0) return fs::path(extended.substr(4));
    return fs::path(extended);
}

#else

std::string display(const fs::path& path) { return path.native(); }

namespace {

[[noreturn]] void throw_no_working_folder(const fs::path& folder, const std::error_code& ec) {
    throw std::runtime_error("cannot tell where '" + display(folder) + "' is: the working folder cannot be read (" +
                             ec.message() + "; was it removed?); name the folder by its full path");
}

}  // namespace

fs::path normal_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path normal = fs::absolute(folder, ec).lexically_normal();
    // On failure fs::absolute returns an empty path, so the error must be checked before the
    // result is used.
    if (ec) throw_no_working_folder(folder, ec);
    normal.make_preferred();
    // "/a/b/" normalises to "/a/b/" (an empty last element); the folder itself is meant.
    if (normal.has_relative_path() && !normal.has_filename()) {
        // parent_path drops just the empty last element: "/a/b/" becomes "/a/b". The root "/" has
        // no relative path and does not get here.
        normal = normal.parent_path();
    }
    return normal;
}

NativeString os_path(const fs::path& path) { return path.native(); }

#endif

std::string utf8_of(const NativeString& native) {
#ifdef _WIN32
    std::string out;
    for (std::size_t i = 0; i < native.size(); ++i) {
        std::uint32_t c = native[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < native.size() && native[i + 1] >= 0xDC00 && native[i + 1] < 0xE000) {
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. A lone surrogate keeps its own number and takes the
            // three-byte branch below, D800 becoming ED A0 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (native[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
#else
    return native;
#endif
}

NativeString native_of_utf8(const std::string& bytes) {
#ifdef _WIN32
    NativeString out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The number of continuation bytes the lead byte announces; -1 marks a continuation byte
        // standing where a lead is due.
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + extra >= bytes.size()) throw std::runtime_error("a name in the record is not valid text");
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes.
        std::uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) throw std::runtime_error("a name in the record is not valid text");
            c = (c << 6) | (next & 0x3F);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            // Splits back into a pair: 0x1F600 leaves 0xF600, whose upper bits give D83D and lower
            // ten DE00.
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            // Surrogate numbers are not refused here, which is how a lone one written by utf8_of
            // comes back.
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
#else
    return bytes;
#endif
}

std::string failure_line(const fs::path& file, const std::string& cause) {
    std::string text = cause;
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const std::string name = display(file);
    // The name is added only when the cause lacks it: "disk full" at /a/b becomes "'/a/b': disk
    // full".
    if (text.find(name) == std::string::npos) text = "'" + name + "': " + text;
    return text;
}

}  // namespace varnick::platform
