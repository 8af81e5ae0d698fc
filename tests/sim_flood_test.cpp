// The simulated instance's flood protection, its settings in "instanceinfo", and its restart.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim_raw_client.h"

namespace {

using namespace std::chrono_literals;
using ts3sim::parseScenario;
using ts3sim::Simulator;

// Tests the simulator's guard against commands sent too fast, the ban that follows, and a restart
// that cuts connections. Some tests call the Simulator directly and read its replies; others go
// through a QueryServer with raw sockets, to see what a client gets on connecting and when it is
// dropped. Each case builds a fresh Simulator, so counts and bans do not carry over. Windows, bans
// and pauses run in real time, which is why the sleeps are matched to the options.
const std::string kOk = "error id=0 msg=ok\n\r";
const std::string kLogin = "login serveradmin pw";
// Left open at the end: a test appends the wait, such as "2\\sseconds\n\r". In ServerQuery text,
// \s stands for a space.
const std::string kFlooding = "error id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s";
const std::string kBanned =
    "error id=3329 msg=connection\\sfailed,\\syou\\sare\\sbanned "
    "extra_msg=you\\smay\\sretry\\sin\\s";

// `options` comes last and has to be whole scenario lines, each ending in a newline.
std::string Instance(const std::string& options) {
    return "login serveradmin pw\nserver id=1 port=9987 status=online\n" + options;
}

// One connection from `host` sends `lines` as fast as it can; the replies it gets, in turn.
struct FloodCase {
    std::string name;
    std::string options;
    std::string host;
    // Counts the login as the first line, so 4 means the login and three "use" lines.
    int lines;
    std::vector<std::string> lastReplies;  // of the last lines sent, oldest first
    bool closed;                           // the last reply closes the connection
};

TEST(SimFlood, RefusesThenBansAConnectionThatSendsTooFast) {
    // Three lines fit into two seconds. Of five sent at once, the login and two "use" lines pass,
    // the fourth is told to wait 2 seconds, and the fifth, sent during that wait, brings the ban.
    const std::string three = "option flood=on\noption flood_commands=3\noption flood_time=2\n";
    const std::vector<FloodCase> cases = {
        {"off unless asked for", "", "127.0.0.1", 50, {kOk, kOk}, false},
        {"the figures alone do not turn it on",
         "option flood_commands=3\n",
         "127.0.0.1",
         20,
         {kOk},
         false},
        {"up to the limit", three, "127.0.0.1", 3, {kOk, kOk, kOk}, false},
        {"one past the limit waits until the oldest leaves",
         three,
         "127.0.0.1",
         4,
         {kOk, kFlooding + "2\\sseconds\n\r"},
         false},
        {"flooding on through the refusal is banned",
         three + "option ban_time=60\n",
         "127.0.0.1",
         5,
         {kOk, kFlooding + "2\\sseconds\n\r", kBanned + "60\\sseconds\n\r"},
         true},
        {"an allowlisted host is never counted",
         three + "option flood_allowlist=::1\noption flood_allowlist=127.0.0.1\n",
         "127.0.0.1",
         30,
         {kOk, kOk},
         false},
        {"another host is",
         three + "option flood_allowlist=10.0.0.1\n",
         "127.0.0.1",
         4,
         {kFlooding + "2\\sseconds\n\r"},
         false},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim(parseScenario(Instance(c.options)));
        sim.connectionOpened(1);
        // An empty result means the host is let in; a value means it is turned away.
        ASSERT_FALSE(sim.admit(1, c.host));
        std::vector<ts3sim::Reply> replies;
        replies.push_back(sim.handle(1, kLogin));
        for (int i = 1; i < c.lines; ++i) replies.push_back(sim.handle(1, "use sid=1"));
        // Keeps the subtraction below from wrapping around, as both sizes are unsigned.
        ASSERT_GE(replies.size(), c.lastReplies.size());
        for (std::size_t i = 0; i < c.lastReplies.size(); ++i) {
            // Lines the expected replies up with the end of the list: with 5 replies and 3
            // expected, the first one compared is index 2.
            const auto& reply = replies[replies.size() - c.lastReplies.size() + i];
            EXPECT_EQ(reply.bytes, c.lastReplies[i]) << "reply " << i;
        }
        EXPECT_EQ(replies.back().closeAfter, c.closed);
        // A ban keeps the host out; others come in.
        sim.connectionOpened(2);
        // The same host on a new connection is turned away exactly in the cases that ended in a
        // ban. The other address below is let in every time.
        EXPECT_EQ(sim.admit(2, c.host).has_value(), c.closed);
        sim.connectionOpened(3);
        EXPECT_FALSE(sim.admit(3, "10.9.8.7"));
    }
}

TEST(SimFlood, ARefusedLineHasNoEffectAndTheWindowFreesWithTime) {
    Simulator sim(
        parseScenario(Instance("option flood=on\noption flood_commands=2\noption flood_time=1\n")));
    sim.connectionOpened(1);
    sim.admit(1, "127.0.0.1");
    EXPECT_EQ(sim.handle(1, kLogin).bytes, kOk);
    EXPECT_EQ(sim.handle(1, "use sid=1").bytes, kOk);
    // The login and the "use" line have filled the window of two, so this one is refused, and the
    // status below shows that the server was not stopped.
    EXPECT_EQ(sim.handle(1, "serverstop sid=1").bytes, kFlooding + "1\\sseconds\n\r");
    EXPECT_EQ(sim.servers()[0].status, "online");
    // Slightly longer than the one-second window, so the two accepted lines have left it. Another
    // line sent during the wait would bring a ban.
    std::this_thread::sleep_for(1050ms);
    // The wait was kept: no ban, and the line goes through.
    EXPECT_EQ(sim.handle(1, "serverstop sid=1").bytes, kOk);
    EXPECT_EQ(sim.servers()[0].status, "offline");
}

TEST(SimFlood, InstanceInfoNamesTheFloodSettings) {
    struct Case {
        std::string options;
        // Starts in the middle of a key, because the search below puts the common prefix in front.
        // With no options set, the figures are 10 commands, 3 seconds and a ban of 600 seconds.
        std::string figures;
    };
    const std::vector<Case> cases = {
        {"",
         "flood_commands=10 serverinstance_serverquery_flood_time=3 "
         "serverinstance_serverquery_ban_time=600"},
        {"option flood_commands=25\noption flood_time=7\noption ban_time=5\n",
         "flood_commands=25 serverinstance_serverquery_flood_time=7 "
         "serverinstance_serverquery_ban_time=5"},
    };
    for (const Case& c : cases) {
        Simulator sim(parseScenario(Instance(c.options)));
        sim.connectionOpened(1);
        EXPECT_EQ(sim.handle(1, "instanceinfo").bytes, "error id=518 msg=not\\slogged\\sin\n\r");
        sim.handle(1, kLogin);
        const std::string info = sim.handle(1, "instanceinfo").bytes;
        // The spaces at both ends make the match cover whole values, so a ban time of 5 is not
        // found in 50.
        EXPECT_NE(info.find(" serverinstance_serverquery_" + c.figures + " "), std::string::npos)
            << info;
        EXPECT_TRUE(info.ends_with("\n\r" + kOk)) << info;
    }
}

TEST(SimFlood, ABannedHostIsRefusedAtConnectUntilTheBanEnds) {
    auto sim = std::make_shared<Simulator>(parseScenario(Instance(
        "option flood=on\noption flood_commands=2\noption flood_time=5\noption ban_time=1\n")));
    ts3sim::QueryServer server(sim);
    {
        simtest::RawClient client(server.port());
        // The banner arrives together with the first reply and is cut off before comparing.
        EXPECT_EQ(client.exchange(kLogin).substr(ts3sim::kStandardBanner.size()), kOk);
        // Second and last line allowed within the five seconds; position 0 means the reply begins
        // with this key.
        EXPECT_EQ(client.exchange("whoami").find("virtualserver_status"), 0u);
        EXPECT_EQ(client.exchange("whoami"), kFlooding + "5\\sseconds\n\r");
        EXPECT_EQ(client.exchange("whoami"), kBanned + "1\\sseconds\n\r");
        // Gives the close time to arrive before it is checked.
        client.readFor(100ms);
        EXPECT_TRUE(client.closedByPeer());
    }
    {
        simtest::RawClient banned(server.port());
        // The ban line comes without anything being sent, and the exact comparison leaves no room
        // for a banner ahead of it.
        EXPECT_EQ(banned.readFor(300ms), kBanned + "1\\sseconds\n\r");
        EXPECT_TRUE(banned.closedByPeer());
    }
    // The ban began before this sleep, so a full second here outlasts its one second.
    std::this_thread::sleep_for(1s);
    simtest::RawClient again(server.port());
    EXPECT_EQ(again.exchange(kLogin), std::string(ts3sim::kStandardBanner) + kOk);
}

// Tells a refused connection by the std::system_error from the client's constructor; any other
// exception goes on to the caller.
bool Refused(std::uint16_t port) {
    try {
        simtest::RawClient client(port);
        return false;
    } catch (const std::system_error&) {
        return true;
    }
}

// A restart drops every connection, refuses new ones for its time, then starts sessions afresh.
TEST(SimRestart, DropsEveryConnectionAndRefusesNewOnesForItsTime) {
    struct Case {
        std::string name;
        std::string rule;  // the restart's trigger, in the scenario; empty: QueryServer::restart
        std::string cutReply;  // what the command that restarts it gets
        bool stopped;          // its effect
    };
    // With count=9 the reply is cut after nine bytes, which is exactly "error id=". Without a
    // count nothing of it arrives. In both cases the command has already taken effect.
    const std::vector<Case> cases = {
        {"from the C++ side", "", "", false},
        {"at a command, before its reply", "on serverstop nth=1 fault restart pause=400\n", "",
         true},
        {"inside a reply", "on serverstop nth=1 fault restart pause=400 count=9\n",
         "error id=", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = std::make_shared<Simulator>(parseScenario(Instance(c.rule)));
        ts3sim::QueryServer server(sim);
        simtest::RawClient first(server.port());
        simtest::RawClient second(server.port());
        first.exchange(kLogin);
        second.exchange(kLogin);
        // Taken before the restart is triggered, since the wait further down is measured from
        // here.
        const auto start = std::chrono::steady_clock::now();
        if (c.rule.empty()) {
            server.restart(400ms);
        } else {
            // Sent without waiting for a full reply, because the restart cuts it short.
            first.send("serverstop sid=1\n\r");
            EXPECT_EQ(first.readFor(200ms), c.cutReply);
        }
        second.readFor(200ms);
        EXPECT_TRUE(second.closedByPeer());
        first.readFor(50ms);
        EXPECT_TRUE(first.closedByPeer());
        // Has to be asked within the 400 ms pause, as the port accepts connections again
        // afterwards.
        EXPECT_TRUE(Refused(server.port()));
        // The simulator outlives the restart, so a stop whose reply was lost still shows here.
        EXPECT_EQ(sim->servers()[0].status, c.stopped ? "offline" : "online");
        // Leaves 50 ms beyond the pause for the server to listen again.
        std::this_thread::sleep_until(start + 450ms);
        // A fresh session: no login carried over, and the rule fired once only.
        simtest::RawClient after(server.port());
        EXPECT_EQ(after.exchange("use sid=1"),
                  std::string(ts3sim::kStandardBanner) + "error id=518 msg=not\\slogged\\sin\n\r");
        EXPECT_EQ(after.exchange(kLogin), kOk);
        // The rule names the first "serverstop" only, so this one must not cut the connection,
        // even though the restart lies between the two.
        after.exchange("serverstop sid=1");
        EXPECT_FALSE(after.closedByPeer());
        // Only the two connections dropped by the restart count: the refused attempt never became
        // one, and the last client is still open.
        EXPECT_EQ(server.connectionsEnded(), 2u);
    }
}

}  // namespace
