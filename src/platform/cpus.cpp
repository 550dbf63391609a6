/*
 * Parses the text of two Linux cgroup files without reading them: one function turns a CPU quota
 * into a whole number of CPUs, the other finds the process's cgroup path. Text of another form
 * gives nothing.
 */
#include "platform/cpus.hpp"

#include <cstdint>

namespace varnick::platform {
namespace {

// The decimal number that is all of `text`, if it fits.
std::optional<std::uint64_t> number(std::string_view text) noexcept {
    // Eighteen digits stay below 10^18, so neither this value nor the sum of two in cpus_of_quota
    // can overflow 64 bits.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

}  // namespace

std::optional<unsigned> cpus_of_quota(std::string_view cpu_max) noexcept {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) cpu_max.remove_suffix(1);
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = number(cpu_max.substr(0, space));
    const auto period = number(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0 || *quota == 0) return std::nullopt;  // "max", or not a quota
    // Rounds up: 150000 over 100000 is 249999 / 100000 = 2, and 50000 over 100000 gives 1.
    const std::uint64_t cpus = (*quota + *period - 1) / *period;
    return cpus > 0xFFFF ? 0xFFFFu : unsigned(cpus);
}

std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup) noexcept {
    constexpr std::string_view kV2 = "0::";
    while (!proc_self_cgroup.empty()) {
        const auto end = proc_self_cgroup.find('\n');
        const std::string_view line = proc_self_cgroup.substr(0, end);
        if (line.substr(0, kV2.size()) == kV2 && line.size() > kV2.size() && line[kV2.size()] == '/') {
            // A view into the caller's text, which must outlive it: "0::/a/b" gives "/a/b".
            return line.substr(kV2.size());
        }
        if (end == std::string_view::npos) break;
        proc_self_cgroup.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace varnick::platform
