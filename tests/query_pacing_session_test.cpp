// Pacing against the simulated instance's flood protection: a paced client never meets a 524,
// whatever it sends; an unpaced one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

std::string Instance(const std::string& more) {
    return "login serveradmin pw\nserver id=1 port=9987 status=online\noption flood=on\n" + more;
}

struct PacedRunCase {
    std::string name;
    std::string scenario;
    TPacing pacing;
    int commands;                      // "use sid=1" after the login
    std::optional<int> refusedAt;      // the command (from 1) that meets a 524, if any
    std::vector<std::string> opening;  // the first lines on the wire
    std::chrono::milliseconds atLeast;
};

const std::string Login = "login client_login_name=serveradmin client_login_password=pw";

TEST(PacingSession, APacedClientNeverMeetsTheFloodLimit) {
    const std::string twentyPerSecond = "option flood_commands=20\noption flood_time=1\n";
    const std::vector<PacedRunCase> cases = {
        {"given pacing, 60 commands",
         Instance(twentyPerSecond),
         {TPacingMode::Given, 20, 1s},
         60,
         std::nullopt,
         {Login, "use sid=1"},
         2s},
        {"no pacing: the 20th command after the login is refused",
         Instance(twentyPerSecond),
         {},
         60,
         20,
         {Login, "use sid=1"},
         0s},
        {"given figures of 0 pace nothing",
         Instance(twentyPerSecond),
         {TPacingMode::Given, 0, 1s},
         60,
         20,
         {Login, "use sid=1"},
         0s},
        {"given figures looser than the instance's do not help",
         Instance(twentyPerSecond),
         {TPacingMode::Given, 30, 1s},
         60,
         20,
         {Login, "use sid=1"},
         0s},
        // Stricter than 10 per 3 s: only the instance's own figures keep it under.
        {"automatic pacing reads the instance's figures",
         Instance("option flood_commands=5\noption flood_time=1\n"),
         {TPacingMode::Automatic},
         14,
         std::nullopt,
         {Login, "instanceinfo", "use sid=1"},
         2s},
        {"automatic pacing without leave to read them keeps 10 per 3 s",
         Instance("on instanceinfo refuse\n"),
         {TPacingMode::Automatic},
         12,
         std::nullopt,
         {Login, "instanceinfo", "use sid=1"},
         3s},
    };
    for (const PacedRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(c.scenario));
        ts3sim::QueryServer server(sim);
        TConnectOptions options;
        options.Pacing = c.pacing;
        TKestrinTS3 client("127.0.0.1", server.port(), options);
        const auto start = std::chrono::steady_clock::now();
        client.Login("serveradmin", "pw");
        // The learning exchange is no one's: the login stays what the accessors show.
        EXPECT_EQ(client.LastCommand(), "login");
        std::optional<int> refusedAt;
        for (int i = 1; i <= c.commands && !refusedAt; ++i) {
            try {
                client.Use(1);
            } catch (const TTS3Error& e) {
                EXPECT_EQ(e.Error.Id, FloodingId);
                refusedAt = i;
            }
        }
        EXPECT_EQ(refusedAt, c.refusedAt);
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
        const std::vector<std::string> lines = server.commands();
        ASSERT_GE(lines.size(), c.opening.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.opening.size()),
                  c.opening);
    }
}

// The keepalive's "whoami" takes a place in the window like any line: the caller's commands wait
// for it, and it waits for them, so the two together stay under the limit.
TEST(PacingSession, TheKeepaliveCountsAndWaitsItsTurn) {
    auto sim = std::make_shared<ts3sim::Simulator>(
        ts3sim::parseScenario(Instance("option flood_commands=2\noption flood_time=1\n")));
    ts3sim::QueryServer server(sim);
    TConnectOptions options;
    options.Pacing = {TPacingMode::Given, 2, 1s};
    TKestrinTS3 client("127.0.0.1", server.port(), options);
    client.Login("serveradmin", "pw");
    client.SetKeepalive(30ms);
    std::this_thread::sleep_for(60ms);  // the keepalive has gone out
    for (int i = 0; i < 4; ++i) EXPECT_NO_THROW(client.Use(1));
    client.SetKeepalive(0ms);
    const std::vector<std::string> lines = server.commands();
    EXPECT_EQ(lines.at(1), "whoami");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "use sid=1"), 4);
}

}  // namespace
