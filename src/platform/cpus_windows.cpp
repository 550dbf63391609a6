#include <algorithm>
#include <bitset>
#include <thread>

#include "platform/cpus.hpp"
#include "platform/windows.hpp"

namespace varnick::platform {

unsigned usable_cpus() noexcept {
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return machine;
    // A process nobody narrowed may run on every group of processors (a machine of more
    // than 64), while its mask shows only the group it started in.
    if (process == system) {
        const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        return all > 0 ? unsigned(all) : machine;
    }
    return unsigned(std::bitset<sizeof process * 8>(process).count());
}

}  // namespace varnick::platform
