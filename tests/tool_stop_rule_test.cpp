// The one rule a run stops a server by, as the first list, the verdicts and the list after the
// goodbye's lead all apply it: online as the server writes it, up for at least the limit, and
// not excluded; anything less, or a status the run does not know, keeps the server running.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tool/StopRule.h"

using namespace kestrin;
using namespace kestrin::tool;

namespace {

struct StopRuleCase {
    const char* Name;
    std::string Status;
    int64_t Uptime;
    int32_t Limit;
    bool Excluded;
    TStopFindings Expected;
    bool ToBeStopped;
};

constexpr int32_t kDay = 86400;
constexpr int32_t kLongest = std::numeric_limits<int32_t>::max();

TEST(StopRule, StopsOnlyAServerOnlineForTheLimitAndNotExcluded) {
    const StopRuleCase cases[] = {
        {"UpForExactlyTheLimit", "online", kDay, kDay, false, {true, true, false}, true},
        {"OneSecondShort", "online", kDay - 1, kDay, false, {true, false, false}, false},
        {"NoLimitStopsEvenAFreshServer", "online", 0, 0, false, {true, true, false}, true},
        {"UptimeBeyond32Bits",
         "online",
         int64_t{1} << 40,
         kLongest,
         false,
         {true, true, false},
         true},
        // A peer's negative uptime is no uptime: it must not pass a limit of 0 by wrapping.
        {"NegativeUptime", "online", -1, 0, false, {true, false, false}, false},
        {"Excluded", "online", 2 * kDay, kDay, true, {true, true, true}, false},
        {"Offline", "offline", 2 * kDay, kDay, false, {false, true, false}, false},
        {"OfflineAndExcluded", "offline", 2 * kDay, kDay, true, {false, true, true}, false},
        // Only the status as the server writes it counts as online.
        {"OtherCase", "Online", 2 * kDay, kDay, false, {false, true, false}, false},
        {"TrailingBlank", "online ", 2 * kDay, kDay, false, {false, true, false}, false},
        {"Virtual", "virtual", 2 * kDay, kDay, false, {false, true, false}, false},
        {"NoStatus", "", 2 * kDay, kDay, false, {false, true, false}, false},
    };
    for (const auto& c : cases) {
        TServerListResponse servers;
        // Server 7 at index 1, behind another that the rule must not read instead.
        servers.Id = {3, 7};
        servers.Port = {9987, 9988};
        servers.Status = {"online", c.Status};
        servers.Uptime = {0, c.Uptime};
        const TExcludeList exclude = TExcludeList::Parse(c.Excluded ? "3, 7" : "3");
        const TStopFindings found = FindingsFor(servers, 1, c.Limit, exclude);
        EXPECT_EQ(found.Online, c.Expected.Online) << c.Name;
        EXPECT_EQ(found.UpForTheLimit, c.Expected.UpForTheLimit) << c.Name;
        EXPECT_EQ(found.Excluded, c.Expected.Excluded) << c.Name;
        EXPECT_EQ(found.ToBeStopped(), c.ToBeStopped) << c.Name;
    }
}

TEST(StopRule, AServerNotListedIsNotStopped) {
    EXPECT_FALSE(TStopFindings{}.ToBeStopped());
}

}  // namespace
