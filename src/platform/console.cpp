#include "platform/console.hpp"

#include <fcntl.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>

#ifdef _WIN32
#include <io.h>

#include "platform/windows.hpp"
// After windows.h, which it needs.
#include <tlhelp32.h>
#define dup _dup
#define dup2 _dup2
#define fdopen _fdopen
#define open _open
#define close _close
constexpr char kNullDevice[] = "nul";
#else
#include <unistd.h>
constexpr char kNullDevice[] = "/dev/null";
#endif

namespace varnick::platform {
namespace {

FILE* real_stderr = stderr;
FILE* real_stdout = stdout;

#ifdef _WIN32
// The console behind `file`, or null when it goes to a file or a pipe.
HANDLE console_of(FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// How many bytes at the start of `text` end on a whole UTF-8 sequence: a sequence cut by
// the end waits for the rest.
std::size_t whole_sequences(const std::string& text) {
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

void write_console(HANDLE console, const std::string& utf8) {
    if (utf8.empty()) return;
    // Bytes that are not UTF-8 come out as U+FFFD; nothing is dropped silently.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
#endif

// A standard stream of ours: UTF-8 bytes to a file or a pipe; on Windows, to a console
// as wide characters, a line (or a flush) at a time.
class StandardBuffer : public std::streambuf {
public:
    explicit StandardBuffer(FILE*& file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
#ifdef _WIN32
        if (HANDLE console = console_of(file_)) {
            pending_.append(s, static_cast<std::size_t>(n));
            if (pending_.find('\n') != std::string::npos || pending_.size() > 4096) flush_console(console);
            return n;
        }
#endif
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
    }
    int sync() override {
#ifdef _WIN32
        if (HANDLE console = console_of(file_)) flush_console(console);
#endif
        return std::fflush(file_) == 0 ? 0 : -1;
    }

private:
#ifdef _WIN32
    void flush_console(HANDLE console) {
        std::fflush(file_);  // anything written around us first
        const std::size_t whole = whole_sequences(pending_);
        write_console(console, pending_.substr(0, whole));
        pending_.erase(0, whole);
    }
    std::string pending_;
#endif
    FILE*& file_;
};

}  // namespace

std::ostream& console_error() {
    static StandardBuffer buffer(real_stderr);
    static std::ostream stream(&buffer);
    return stream;
}

std::ostream& console_output() {
    static StandardBuffer buffer(real_stdout);
    static std::ostream stream(&buffer);
    return stream;
}

bool error_is_terminal() {
#ifdef _WIN32
    const HANDLE console = console_of(real_stderr);
    if (!console) return false;
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
#else
    return isatty(fileno(real_stderr)) != 0;
#endif
}

bool is_explorers_console(unsigned long attached, std::wstring_view parent) {
    std::wstring name(parent);
    for (wchar_t& c : name) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return attached == 1 && name == L"explorer.exe";
}

#ifdef _WIN32
namespace {

// The file name of the program that started this one, or empty when it has ended.
std::wstring parent_name() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    std::map<DWORD, std::wstring> names;
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        names[entry.th32ProcessID] = entry.szExeFile;
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    const auto found = names.find(parent);
    return found == names.end() ? std::wstring() : found->second;
}

}  // namespace

bool started_with_own_console() {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return false;
    DWORD attached[2] = {};
    return is_explorers_console(GetConsoleProcessList(attached, 2), parent_name());
}

void wait_for_enter() {
    console_output() << "\nPress Enter to close this window." << std::flush;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    wchar_t line[256];
    DWORD read = 0;
    ReadConsoleW(input, line, 256, &read, nullptr);
}
#else
bool started_with_own_console() { return false; }
void wait_for_enter() {}
#endif

void mute_library_output() {
    if (real_stderr != stderr) return;  // already muted
    std::fflush(stderr);
    const int saved = dup(2);
    const int null_device = open(kNullDevice, O_WRONLY);
    if (saved < 0 || null_device < 0) return;
    FILE* kept = fdopen(saved, "w");
    if (!kept || dup2(null_device, 2) < 0) return;
    close(null_device);
    std::setvbuf(kept, nullptr, _IONBF, 0);
    real_stderr = kept;
    std::cerr.rdbuf(nullptr);
}

}  // namespace varnick::platform
