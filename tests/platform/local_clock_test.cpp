/*
 * Checks the text that local_timestamp gives under two zones set through TZ. That variable belongs
 * to the whole process, so the fixture saves it before each test and puts it back after.
 */
#include "platform/local_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace varnick::platform {
namespace {

class LocalClock : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // A copy, since a later setenv may overwrite what getenv points to; nullopt keeps an unset
        // TZ apart from an empty one.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void use_zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(LocalClock, FormatsLocalTimeWithMicrosecondsAndDropsAZeroFraction) {
    using namespace std::chrono;
    const system_clock::time_point second(seconds(1700000000));  // 2023-11-14 22:13:20 UTC
    use_zone("UTC0");
    EXPECT_EQ(local_timestamp(second), "2023-11-14 22:13:20");
    EXPECT_EQ(local_timestamp(second + microseconds(5)), "2023-11-14 22:13:20.000005");
    EXPECT_EQ(local_timestamp(second + microseconds(999999)), "2023-11-14 22:13:20.999999");
    // POSIX counts offsets west of UTC, so -9 is nine hours ahead: 22:13:20 becomes 07:13:20 the
    // next day.
    use_zone("JST-9");
    EXPECT_EQ(local_timestamp(second + microseconds(120000)), "2023-11-15 07:13:20.120000");
}

}  // namespace
}  // namespace varnick::platform
