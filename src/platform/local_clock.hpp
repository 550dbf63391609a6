#pragma once

#include <chrono>
#include <string>

namespace varnick::platform {

/// Local date and time as YYYY-MM-DD HH:MM:SS.ffffff; the dot and the six digits are
/// left out when the microseconds are exactly zero. No time zone is shown.
std::string local_timestamp(std::chrono::system_clock::time_point when);

inline std::string local_timestamp_now() { return local_timestamp(std::chrono::system_clock::now()); }

}  // namespace varnick::platform
