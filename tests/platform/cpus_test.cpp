#include "platform/cpus.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace varnick::platform {
namespace {

namespace fs = std::filesystem;

TEST(UsableCpus, AQuotaGivesItsShareOfThePeriodRoundedUpAndNoneOrAnotherFormGivesNothing) {
    const struct {
        const char* cpu_max;
        std::optional<unsigned> cpus;
    } cases[] = {
        {"max 100000\n", std::nullopt},  // no quota: the kernel's default
        {"200000 100000\n", 2u},         // two whole CPUs
        {"150000 100000\n", 2u},         // one and a half: the half needs a thread too
        {"50000 100000", 1u},            // half a CPU still runs one
        {"1 1000000\n", 1u},
        {"1600000 100000\n", 16u},
        {"", std::nullopt},
        {"100000", std::nullopt},  // no period
        {"100000 0\n", std::nullopt},
        {"0 100000\n", std::nullopt},
        {"-5 100000\n", std::nullopt},
        {"1e5 100000\n", std::nullopt},
        {"100000 100000 7\n", std::nullopt},
        {"99999999999999999999 1\n", std::nullopt},  // beyond 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(cpus_of_quota(c.cpu_max), c.cpus) << '"' << c.cpu_max << '"';
}

TEST(UsableCpus, TheCgroupOfTheUnifiedHierarchyIsTheLineWithNoController) {
    EXPECT_EQ(cgroup_v2_path("0::/user.slice/user-1000.slice/session-2.scope\n"),
              std::optional<std::string_view>("/user.slice/user-1000.slice/session-2.scope"));
    EXPECT_EQ(cgroup_v2_path("12:cpu,cpuacct:/docker/abc\n11:memory:/docker/abc\n0::/docker/abc\n"),
              std::optional<std::string_view>("/docker/abc"));
    EXPECT_EQ(cgroup_v2_path("0::/"), std::optional<std::string_view>("/"));  // a namespace's root
    EXPECT_EQ(cgroup_v2_path("12:cpu,cpuacct:/docker/abc\n11:memory:/docker/abc\n"), std::nullopt);  // v1 only
    EXPECT_EQ(cgroup_v2_path("10::/x\n"), std::nullopt);
    EXPECT_EQ(cgroup_v2_path("0::\n"), std::nullopt);
    EXPECT_EQ(cgroup_v2_path(""), std::nullopt);
}

#ifdef __linux__
TEST(UsableCpus, TheTightestQuotaOfTheCgroupAndThoseAboveItHolds) {
    test::TempDir root;
    fs::create_directories(root / "a" / "b" / "c");
    test::write_bytes(root / "cpu.max", "max 100000\n");
    test::write_bytes(root / "a" / "cpu.max", "300000 100000\n");
    test::write_bytes(root / "a" / "b" / "cpu.max", "max 100000\n");
    test::write_bytes(root / "a" / "b" / "c" / "cpu.max", "500000 100000\n");
    const std::string top = root.path().string();
    EXPECT_EQ(cgroup_quota_cpus(top, "/a/b/c"), 3u);  // c's own five, but a allows three
    EXPECT_EQ(cgroup_quota_cpus(top, "/a/b/"), 3u);
    EXPECT_EQ(cgroup_quota_cpus(top, "/"), std::nullopt);
    EXPECT_EQ(cgroup_quota_cpus(top, "/x/y"), std::nullopt);  // folders with no quota file
    test::write_bytes(root / "cpu.max", "100000 100000\n");
    EXPECT_EQ(cgroup_quota_cpus(top, "/a/b/c"), 1u);
    EXPECT_EQ(cgroup_quota_cpus(top, "/../../a"), 1u);  // outside the namespace: its root only
}

// The process's own cgroup, as /proc/self/cgroup names it, limits the count below the mask;
// a cgroup with no quota, or a process in none, leaves the mask's count.
TEST(UsableCpus, TheProcessesCgroupQuotaLimitsTheCountBelowTheMask) {
    test::TempDir dir;
    test::write_bytes(dir / "cgroup", "0::/user.slice/kits\n");
    test::write_bytes(dir / "tree" / "user.slice" / "kits" / "cpu.max", "150000 100000\n");
    const CgroupPlaces places{(dir / "cgroup").string(), {(dir / "tree").string()}};
    const unsigned unlimited = usable_cpus_in(CgroupPlaces{(dir / "none").string(), {}});
    ASSERT_GE(unlimited, 1u);
    EXPECT_EQ(usable_cpus_in(places), std::min(2u, unlimited));  // 1.5 CPUs: two, at most
    test::write_bytes(dir / "tree" / "user.slice" / "kits" / "cpu.max", "max 100000\n");
    EXPECT_EQ(usable_cpus_in(places), unlimited);
}

TEST(UsableCpus, FollowTheAffinityMaskNotTheMachine) {
    const unsigned unpinned = usable_cpus();
    ASSERT_GE(unpinned, 1u);
    ASSERT_TRUE(test::on_first_cpus(1, [] { EXPECT_EQ(usable_cpus(), 1u); }));
    // Two CPUs of the mask give two, unless a quota gives fewer (it gives the unpinned count too).
    if (!test::on_first_cpus(2, [&] { EXPECT_EQ(usable_cpus(), std::min(2u, unpinned)); })) {
        GTEST_SKIP() << "this process may use one CPU only";
    }
}
#endif

}  // namespace
}  // namespace varnick::platform
