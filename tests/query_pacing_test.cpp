// Pacing under the flood limit, without a clock: told when lines went out, it says how long the
// next one must wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "query/core/Pacing.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

using TimePoint = Pacing::TimePoint;
// The test instants are offsets from this fixed point, so no result depends on the real clock. At
// 100000 s it lies more than a day (86400 s) above the clock's zero, which leaves room to look a
// whole capped window back.
const TimePoint T0 = TimePoint() + 100000s;

// A line sent at `at`, or, with `wait` set, the question at `at` and the answer it must get.
struct Step {
    std::chrono::milliseconds at;
    // Empty means a send. 0ns is not empty: it is a question whose answer must be no wait.
    std::optional<std::chrono::nanoseconds> wait;
};

// SendsEvery(10ms, 10) gives sends at 0, 10, ... 90 ms. A gap of 0ms puts all of them at `from`.
std::vector<Step> SendsEvery(std::chrono::milliseconds gap, int count,
                             std::chrono::milliseconds from = 0ms) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) steps.push_back({from + gap * i, std::nullopt});
    return steps;
}

// Steps are played in list order, not sorted by time, so `more` may lie earlier than `steps`. The
// cases with time going backwards need that.
std::vector<Step> Then(std::vector<Step> steps, std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

struct PacingCase {
    std::string name;
    PacingLimit limit;
    std::vector<Step> steps;
};

// Room for this many sends could not be reserved, so the cases using it pass only if memory does
// not follow the limit.
constexpr int64_t Huge = std::numeric_limits<int64_t>::max();

TEST(Pacing, WaitsOnlyAsLongAsTheOldestSendInTheWindowNeedsToLeave) {
    // With 2 per 1 s and sends at 0 to 400 ms, the second newest is at 300 ms and leaves at 1300
    // ms, so a question at 450 ms gets 850 ms. With sends at 50 s and a question at 10 s, the
    // plain difference would be 41 s; the answer is held to one window. The next question at 10.5
    // s gets 500 ms, so the window must run from the first question after the jump: asking can
    // move what later answers are reckoned from.
    const std::vector<PacingCase> cases = {
        {"the first line", {10, 3s}, {{0ms, 0ns}}},
        {"one below the limit", {10, 3s}, Then(SendsEvery(10ms, 9), {{90ms, 0ns}})},
        {"at the limit", {10, 3s}, Then(SendsEvery(10ms, 10), {{100ms, 2900ms}})},
        {"where the window ends", {10, 3s}, Then(SendsEvery(10ms, 10), {{3000ms, 0ns}})},
        {"a millisecond before it ends", {10, 3s}, Then(SendsEvery(10ms, 10), {{2999ms, 1ms}})},
        {"past the limit, lines sent anyway",
         {2, 1s},
         Then(SendsEvery(100ms, 5), {{450ms, 850ms}})},
        {"the n-th newest counts, not the oldest ever",
         {2, 1s},
         Then(SendsEvery(500ms, 3), {{1200ms, 300ms}})},
        {"a window emptied by time", {3, 1s}, Then(SendsEvery(1ms, 3), {{5000ms, 0ns}})},
        {"one line per window", {1, 200ms}, Then(SendsEvery(0ms, 1), {{50ms, 150ms}})},
        {"no commands given: no limit", {0, 3s}, Then(SendsEvery(0ms, 50), {{0ms, 0ns}})},
        {"fewer than none: no limit", {-5, 3s}, Then(SendsEvery(0ms, 50), {{0ms, 0ns}})},
        {"no window given: no limit", {1, 0ms}, Then(SendsEvery(0ms, 50), {{0ms, 0ns}})},
        {"a window below zero: no limit", {1, -3s}, Then(SendsEvery(0ms, 50), {{0ms, 0ns}})},
        {"a huge count", {Huge, 3s}, Then(SendsEvery(0ms, 2000), {{0ms, 0ns}})},
        {"a huge window waits a day at most",
         {1, std::chrono::milliseconds::max()},
         Then(SendsEvery(0ms, 1), {{0ms, 24h}, {1h, 23h}})},
        {"huge both",
         {Huge, std::chrono::milliseconds::max()},
         Then(SendsEvery(0ms, 1000), {{0ms, 0ns}})},
        {"time going backwards waits one window at most",
         {2, 1s},
         Then(SendsEvery(0ms, 2, 50s), {{10s, 1s}})},
        {"and counts from there on",
         {2, 1s},
         Then(SendsEvery(0ms, 2, 50s), {{10s, 1s}, {10500ms, 500ms}, {11s, 0ns}})},
        {"a send back in time",
         {2, 1s},
         Then(SendsEvery(0ms, 2, 50s), {{20s, std::nullopt}, {20s, 1s}, {21s, 0ns}})},
    };
    for (const PacingCase& c : cases) {
        // One Pacing serves all steps of a case, since later answers depend on the sends and
        // questions before them.
        Pacing pacing(c.limit);
        for (const Step& step : c.steps) {
            if (!step.wait)
                pacing.Sent(T0 + step.at);
            else
                EXPECT_EQ(pacing.WaitBefore(T0 + step.at), *step.wait)
                    << c.name << ", asked at " << step.at.count() << " ms";
        }
    }
}

// A client that waits as told, whatever it is asked to send and when, never has more lines than
// the limit within any window; and waits no longer than it must.
TEST(Pacing, AClientThatWaitsAsToldNeverPassesTheLimitInAnyWindow) {
    const std::vector<PacingLimit> limits = {{10, 3s}, {1, 50ms}, {3, 1ms}, {7, 1s}};
    // The fixed seed lets a failing run be repeated with the same gaps.
    std::mt19937 random(30);
    for (const PacingLimit& limit : limits) {
        Pacing pacing(limit);
        std::vector<TimePoint> sent;
        TimePoint now = T0;
        for (int i = 0; i < 3000; ++i) {
            // Gaps are 0 to 1999 microseconds, and about one in four is a hundred times longer, up
            // to 199.9 ms. Bursts thus run into the limit, while pauses let the short windows
            // empty.
            now += std::chrono::microseconds(random() % 2000) * (random() % 4 == 0 ? 100 : 1);
            const auto wait = pacing.WaitBefore(now);
            ASSERT_GE(wait.count(), 0);
            // ASSERT stops here because a wrong wait would shift every later instant.
            ASSERT_LE(wait, std::chrono::nanoseconds(limit.Window));
            now += wait;
            EXPECT_EQ(pacing.WaitBefore(now).count(), 0) << "told to wait again after waiting";
            // The send is recorded at the time after the wait, not when the question was asked; an
            // earlier time would let later lines out too soon.
            pacing.Sent(now);
            sent.push_back(now);
        }
        const auto n = static_cast<size_t>(limit.Commands);
        // For 10 per 3 s, sends i and i + 10 must be at least 3 s apart, or eleven lines would
        // fall within one window. Exactly 3 s is allowed, as a send leaves the window at its very
        // end. Writing i + n < size avoids an unsigned subtraction.
        for (size_t i = 0; i + n < sent.size(); ++i)
            ASSERT_GE(sent[i + n] - sent[i], limit.Window)
                << limit.Commands << " per " << limit.Window.count() << " ms, send " << i;
    }
}

TEST(Pacing, StartsWithTheFiguresItsModeNames) {
    struct Case {
        TPacing pacing;
        int64_t commands;
        std::chrono::milliseconds window;
    };
    // The same 5 per 1 s is handed to the first three, which shows that Off and Automatic ignore
    // it and only Given passes it on. A given count of 0 is passed on too and means no limit.
    const std::vector<Case> cases = {
        {{TPacingMode::Off, 5, 1s}, 0, 0ms},
        {{TPacingMode::Automatic, 5, 1s}, 10, 3s},
        {{TPacingMode::Given, 5, 1s}, 5, 1s},
        {{TPacingMode::Given, 0, 1s}, 0, 1s},
    };
    for (const Case& c : cases) {
        const PacingLimit limit = PacingLimitOf(c.pacing);
        EXPECT_EQ(limit.Commands, c.commands);
        EXPECT_EQ(limit.Window, c.window);
        EXPECT_EQ(Pacing(limit).Limited(), c.commands > 0);
    }
}

// New figures, as learned after the login, keep counting the lines already sent.
TEST(Pacing, ChangedFiguresCountTheSendsSoFar) {
    struct Case {
        std::string name;
        PacingLimit before, after;
        int sent;
        std::chrono::nanoseconds wait;
    };
    // Stricter: six sends at 0 to 5 ms put the fifth newest at 1 ms, which leaves at 1001 ms;
    // asked at 10 ms, that is 991 ms. From no limit: had the five sends been kept, the third
    // newest at 2 ms would demand 992 ms instead of 0.
    const std::vector<Case> cases = {
        {"stricter: the fifth newest of six counts", {10, 3s}, {5, 1s}, 6, 1s - 9ms},
        {"looser", {2, 1s}, {10, 3s}, 2, 0ns},
        {"to no limit", {2, 1s}, {0, 0ms}, 2, 0ns},
        {"from no limit, which keeps no sends", {0, 0ms}, {3, 1s}, 5, 0ns},
    };
    for (const Case& c : cases) {
        Pacing pacing(c.before);
        for (int i = 0; i < c.sent; ++i) pacing.Sent(T0 + 1ms * i);
        pacing.Change(c.after);
        EXPECT_EQ(pacing.WaitBefore(T0 + 10ms), c.wait) << c.name;
    }
}

TEST(Pacing, ReadsTheFloodFiguresOfInstanceInfo) {
    struct Case {
        std::string line;
        std::optional<std::pair<int64_t, std::chrono::milliseconds>> limit;
    };
    const std::string before = "serverinstance_database_version=26 ";
    // The two keys may come in either order and among others. The time is in seconds, and one
    // beyond a day is cut to 24 h. If either figure is absent, not a number, or not above zero,
    // there is no limit at all rather than half of one.
    const std::vector<Case> cases = {
        {before +
             "serverinstance_serverquery_flood_commands=5 serverinstance_serverquery_flood_time=1 "
             "serverinstance_serverquery_ban_time=600",
         std::pair{int64_t{5}, 1000ms}},
        {"serverinstance_serverquery_flood_time=3 serverinstance_serverquery_flood_commands=10",
         std::pair{int64_t{10}, 3000ms}},
        {"serverinstance_serverquery_flood_commands=10", std::nullopt},
        {"serverinstance_serverquery_flood_time=3", std::nullopt},
        {"serverinstance_serverquery_flood_commands=0 serverinstance_serverquery_flood_time=3",
         std::nullopt},
        {"serverinstance_serverquery_flood_commands=10 serverinstance_serverquery_flood_time=-3",
         std::nullopt},
        {"serverinstance_serverquery_flood_commands=ten serverinstance_serverquery_flood_time=3",
         std::nullopt},
        {"serverinstance_serverquery_flood_commands=10 "
         "serverinstance_serverquery_flood_time=99999999999999",
         std::pair{int64_t{10}, std::chrono::milliseconds(24h)}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PacingLimit> limit = FloodLimitOf(c.line);
        // Once both sides agree on having a value, c.limit can be dereferenced below whenever
        // limit is set.
        ASSERT_EQ(limit.has_value(), c.limit.has_value()) << c.line;
        if (!limit) continue;
        EXPECT_EQ(limit->Commands, c.limit->first) << c.line;
        EXPECT_EQ(limit->Window, c.limit->second) << c.line;
    }
}

}  // namespace
