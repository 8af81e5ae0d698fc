// What the client decides about a refusal, without a connection: whether a flood refusal is
// waited out and for how long, and how a missing permission is looked up and named.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "query/core/FloodPolicy.h"
#include "query/core/PermissionLookup.h"
#include "query/core/Reply.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

std::string Flood(const std::string& extra) {
    return "error id=524 msg=client\\sis\\sflooding" + extra;
}

struct WaitSecondsCase {
    std::string line;
    std::optional<int64_t> seconds;
};

TEST(FloodWaitSeconds, ReadsTheFirstNumberOfTheServersText) {
    const std::vector<WaitSecondsCase> cases = {
        {Flood(" extra_msg=please\\swait\\s12\\sseconds"), 12},
        {Flood(" extra_msg=please\\swait\\s0\\sseconds"), 1},  // never no wait at all
        {Flood(""), 1},
        {Flood(" extra_msg=wait\\s3\\sor\\s40"), 3},
        {Flood(" extra_msg=" + std::string(30, '9')), int64_t{1} << 40},  // no overflow
        {"error id=0 msg=ok extra_msg=please\\swait\\s5\\sseconds", std::nullopt},
        {"error id=5240 msg=x", std::nullopt},
    };
    for (const WaitSecondsCase& c : cases) EXPECT_EQ(FloodWaitSeconds(c.line), c.seconds) << c.line;
}

// One reply's judgement: its error line, the retries so far; the wait it gives.
struct FloodStep {
    std::string line;
    int retries;
    std::optional<std::chrono::seconds> wait;
};

struct FloodPolicyCase {
    std::string name;
    FloodLimits limits;
    std::vector<FloodStep> steps;  // against one policy, in order
    // The budget left after them; none when the policy never waits.
    std::optional<std::chrono::seconds> left;
};

std::optional<std::chrono::seconds> Judged(FloodPolicy& policy, const std::string& line,
                                           int retries) {
    return policy.RetryAfter(Reply(line + "\n\r", std::nullopt), retries);
}

std::string FloodFor(std::chrono::seconds wait) {
    return Flood(" extra_msg=please\\swait\\s" + std::to_string(wait.count()) + "\\sseconds");
}

TEST(FloodPolicy, WaitsAsAskedWithinTheRetriesAndTheConnectionsBudget) {
    const std::string two = FloodFor(2s);
    const std::vector<FloodPolicyCase> cases = {
        {"not asked to wait", {false, 5, 60s}, {{two, 0, std::nullopt}}, std::nullopt},
        {"other replies stand",
         {true, 5, 60s},
         {{"error id=0 msg=ok", 0, std::nullopt}, {"error id=2568 msg=x", 0, std::nullopt}},
         60s},
        {"retries per command",
         {true, 2, 60s},
         {{two, 0, 2s}, {two, 1, 2s}, {two, 2, std::nullopt}, {two, 0, 2s}},
         54s},
        {"the budget holds across commands",
         {true, 5, 5s},
         {{two, 0, 2s}, {two, 0, 2s}, {two, 0, std::nullopt}},
         1s},
        {"a wait beyond what is left is not begun",
         {true, 5, 3s},
         {{FloodFor(4s), 0, std::nullopt}, {FloodFor(3s), 0, 3s}},
         0s},
        {"no retries", {true, 0, 60s}, {{two, 0, std::nullopt}}, std::nullopt},
        {"a negative budget", {true, 5, -1s}, {{Flood(""), 0, std::nullopt}}, std::nullopt},
    };
    for (const FloodPolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FloodPolicy policy(c.limits);
        for (const FloodStep& step : c.steps) {
            SCOPED_TRACE(step.line);
            EXPECT_EQ(Judged(policy, step.line, step.retries), step.wait);
        }
        if (!c.left) continue;
        // Exactly what is left of the budget may still be waited, a second more may not.
        EXPECT_EQ(Judged(policy, FloodFor(*c.left + 1s), 0), std::nullopt);
        if (*c.left >= 1s) {
            EXPECT_EQ(Judged(policy, FloodFor(*c.left), 0), *c.left);
        }
    }
}

struct LookupCase {
    std::string command;
    int64_t failedPermId;
    bool resolve;
    bool named;
    bool asked;                          // the server is asked
    std::optional<std::string> permsid;  // the lookup's outcome; none: failed or not made
    std::string text;
};

TEST(PermissionLookup, AsksForTheNameOnceAndFallsBackToTheTable) {
    const std::vector<LookupCase> cases = {
        {"serverstop", 11, true, true, true, "b_virtualserver_stop_any",
         "#11 (b_virtualserver_stop_any)"},
        {"serverstop", 11, true, true, true, std::nullopt, "#11 (b_virtualserver_stop_any?)"},
        {"serverstop", 0x1200 + 11, true, true, true, std::nullopt,
         "#4619 (b_virtualserver_stop_any?)"},
        {"serverstop", 42, true, true, true, std::nullopt, "#42"},
        {"serverstop", 10, true, true, true, "", "#10 ()"},
        // A refused lookup is not looked up again; the table still names what it can.
        {"permget", 4, true, true, false, std::nullopt,
         "#4 (b_serverinstance_virtualserver_list?)"},
        {"PERMGET", 4, true, true, true, "b_x", "#4 (b_x)"},
        {"serverstop", 11, false, false, false, std::nullopt, ""},
        {"serverstop", 0, true, false, false, std::nullopt, ""},
        {"serverstop", -1, true, false, false, std::nullopt, ""},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.command + " " + std::to_string(c.failedPermId));
        const PermissionLookup lookup(c.command, c.failedPermId, c.resolve);
        EXPECT_EQ(lookup.NamesPermission(), c.named);
        EXPECT_EQ(lookup.AsksServer(), c.asked);
        if (c.named) {
            EXPECT_EQ(lookup.Text(c.permsid), c.text);
        }
    }
}

}  // namespace
