#include "platform/local_clock.hpp"

#include <cstdio>
#include <ctime>

namespace varnick::platform {

std::string local_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto since_epoch = duration_cast<microseconds>(when.time_since_epoch());
    auto secs = duration_cast<seconds>(since_epoch);
    auto micros = since_epoch - secs;
    if (micros.count() < 0) {  // before 1970: keep the fraction positive
        secs -= seconds(1);
        micros += seconds(1);
    }
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[40];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (micros.count() != 0) {
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%06lld",
                      static_cast<long long>(micros.count()));
    }
    return text;
}

}  // namespace varnick::platform
