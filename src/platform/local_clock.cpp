/*
 * Turns a clock reading into local calendar text. The time is split into whole seconds and
 * leftover microseconds; only the seconds go through the platform's time zone conversion, and the
 * fraction is appended to the printed result.
 */
#include "platform/local_clock.hpp"

#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include "platform/windows.hpp"
#endif

namespace varnick::platform {

std::string local_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto since_epoch = duration_cast<microseconds>(when.time_since_epoch());
    auto secs = duration_cast<seconds>(since_epoch);
    auto micros = since_epoch - secs;
    if (micros.count() < 0) {  // before 1970: keep the fraction positive
        // duration_cast truncates toward zero, so 0.25 s before the epoch arrives as 0 s and
        // -250000 µs; borrowing a second makes it -1 s and 750000 µs.
        secs -= seconds(1);
        micros += seconds(1);
    }
    std::tm local{};
#ifdef _WIN32
    // The system's time zone as Windows keeps it (the C runtime would read TZ instead).
    const long long ticks = (secs.count() + 11644473600LL) * 10000000LL;  // since 1601, in 100 ns
    // FILETIME takes the low 32 bits first, then the high.
    FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, here{};
    FileTimeToSystemTime(&utc_file, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &here);
    local.tm_year = here.wYear - 1900;
    local.tm_mon = here.wMonth - 1;
    local.tm_mday = here.wDay;
    local.tm_hour = here.wHour;
    local.tm_min = here.wMinute;
    local.tm_sec = here.wSecond;
#else
    std::time_t t = static_cast<std::time_t>(secs.count());
    localtime_r(&t, &local);
#endif
    char text[40];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (micros.count() != 0) {
        // Writing starts at n, over the terminator of the first print, so the fraction joins the
        // seconds directly.
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%06lld",
                      static_cast<long long>(micros.count()));
    }
    return text;
}

}  // namespace varnick::platform
