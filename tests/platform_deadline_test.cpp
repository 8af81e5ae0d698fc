// A wait's bound in milliseconds: every timeout the client is given, of any size or sign,
// becomes a count that a 32-bit wait takes without wrapping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "platform/Deadline.h"

using namespace kestrin::platform;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

struct ClampCase {
    int64_t Given;
    int32_t Expected;
};

TEST(Deadlines, TimeoutsOfAnySizeOrSignBecomeAThirtyTwoBitCount) {
    const ClampCase cases[] = {
        {0, 0},
        {1, 1},
        {5000, 5000},
        {-1, 0},
        {-5000, 0},
        {std::numeric_limits<int64_t>::min(), 0},
        // A negative that a cast to 32 bits would have turned positive.
        {-(int64_t{1} << 32) + 7, 0},
        {kMax32, static_cast<int32_t>(kMax32)},
        {kMax32 + 1, static_cast<int32_t>(kMax32)},
        // A positive that a cast to 32 bits would have turned small or negative.
        {(int64_t{1} << 32) + 7, static_cast<int32_t>(kMax32)},
        {std::numeric_limits<int64_t>::max(), static_cast<int32_t>(kMax32)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampedMilliseconds(c.Given), c.Expected) << c.Given;
        EXPECT_EQ(ClampedMilliseconds(std::chrono::milliseconds(c.Given)), c.Expected) << c.Given;
    }
}

TEST(Deadlines, WhatIsLeftOfADeadlineIsRoundedUpAndBounded) {
    const Clock::time_point now{std::chrono::hours(1)};
    EXPECT_EQ(MillisecondsLeft(NoDeadline, now), NoLimit);
    EXPECT_EQ(MillisecondsLeft(now - 1ms, now), 0);
    EXPECT_EQ(MillisecondsLeft(now, now), 0);
    EXPECT_EQ(MillisecondsLeft(now + 1us, now), 1);
    EXPECT_EQ(MillisecondsLeft(now + 1500us, now), 2);
    EXPECT_EQ(MillisecondsLeft(now + std::chrono::hours(24 * 365), now), kMax32);
}

TEST(Deadlines, NoTimeoutOrOneTooLongToCountSetsNoDeadline) {
    const Clock::time_point now{std::chrono::hours(1)};
    EXPECT_EQ(DeadlineAfterMs(0, now), NoDeadline);
    EXPECT_EQ(DeadlineAfterMs(-3, now), NoDeadline);
    EXPECT_EQ(DeadlineAfter(std::chrono::milliseconds::max(), now), NoDeadline);
    EXPECT_EQ(DeadlineAfterMs(250, now), now + 250ms);
}

}  // namespace
