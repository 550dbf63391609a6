#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/cpus.hpp"

namespace varnick::platform {
namespace {

// The machine's count, where the system cannot say more.
unsigned machine_cpus() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

#ifdef __linux__
// The CPUs in the process's affinity mask (the calling thread's, which is the process's
// unless someone narrowed this thread alone); nothing on failure.
std::optional<unsigned> affinity_cpus() noexcept {
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0) return count > 0 ? std::optional<unsigned>(unsigned(count)) : std::nullopt;
        if (error != EINVAL) return std::nullopt;  // EINVAL: the mask is larger than ours
    }
    return std::nullopt;
}

// A small file of the kernel's, whole; empty when it cannot be read.
std::string read_small(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[512];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        text.assign(buffer, got);
    }
    return text;
}

}  // namespace

std::optional<unsigned> cgroup_quota_cpus(const std::string& root, std::string_view cgroup) {
    // A cgroup outside this cgroup namespace shows as "/../..": only the namespace's own
    // root is known then.
    const bool outside = cgroup.find("/..") != std::string_view::npos;
    std::string folder = root + std::string(outside ? "/" : cgroup);
    std::optional<unsigned> tightest;
    for (;;) {
        while (folder.size() > root.size() && folder.back() == '/') folder.pop_back();
        if (const auto cpus = cpus_of_quota(read_small(folder + "/cpu.max"))) {
            tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
        }
        const auto slash = folder.rfind('/');
        if (folder.size() <= root.size() || slash == std::string::npos || slash < root.size()) break;
        folder.resize(slash);
    }
    return tightest;
}

namespace {

// The CPU quota of the process's cgroup v2 (its cgroup as `places` say, in the trees they
// name); nothing where none is set.
std::optional<unsigned> quota_cpus(const CgroupPlaces& places) {
    const std::string cgroups = read_small(places.proc_self_cgroup);
    const auto path = cgroup_v2_path(cgroups);
    if (!path) return std::nullopt;
    std::optional<unsigned> tightest;
    for (const std::string& root : places.roots) {
        if (const auto cpus = cgroup_quota_cpus(root, *path)) {
            tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
        }
    }
    return tightest;
}
#endif

}  // namespace

#ifdef __linux__
unsigned usable_cpus_in(const CgroupPlaces& places) noexcept {
    try {
        unsigned cpus = affinity_cpus().value_or(machine_cpus());
        if (const auto quota = quota_cpus(places)) cpus = std::min(cpus, *quota);
        return std::max(1u, cpus);
    } catch (...) {
        return machine_cpus();  // out of memory for a path
    }
}
#endif

unsigned usable_cpus() noexcept {
#ifdef __linux__
    return usable_cpus_in(CgroupPlaces{});
#else
    return machine_cpus();
#endif
}

}  // namespace varnick::platform
