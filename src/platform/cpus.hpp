#pragma once
// How many CPUs this process may run on: the ones its affinity allows (taskset, a
// container, a Windows job's mask) and, on Linux, no more than a cgroup's CPU quota gives
// it. The machine's count (std::thread::hardware_concurrency) need not say either.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnick::platform {

/// The CPUs the process may use now, at least 1.
unsigned usable_cpus() noexcept;

/// The CPUs a cgroup v2 `cpu.max` text ("QUOTA PERIOD", or "max PERIOD" for none) allows:
/// the quota divided by the period, rounded up, at least 1; nothing for no quota or a
/// text of another form.
std::optional<unsigned> cpus_of_quota(std::string_view cpu_max) noexcept;

/// The cgroup v2 path in a `/proc/self/cgroup` text (its "0::PATH" line); nothing where the
/// process is in no v2 hierarchy.
std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup) noexcept;

#ifdef __linux__
/// The tightest CPU quota (cpus_of_quota of `cpu.max`) of the cgroup `cgroup` and of those
/// above it, each of which limits all below it, in the cgroup v2 tree mounted at `root`;
/// nothing where none sets one.
std::optional<unsigned> cgroup_quota_cpus(const std::string& root, std::string_view cgroup);

/// Where usable_cpus() reads the process's cgroup and the cgroup v2 trees (mounted where
/// systemd mounts one, alone or beside the version 1 controllers).
struct CgroupPlaces {
    std::string proc_self_cgroup = "/proc/self/cgroup";
    std::vector<std::string> roots = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
};
/// usable_cpus() with the cgroup read from `places`.
unsigned usable_cpus_in(const CgroupPlaces& places) noexcept;
#endif

}  // namespace varnick::platform
