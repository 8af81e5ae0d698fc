// The test server on the wire, seen through a bare socket.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim/QueryServer.h"
#include "sim/ScriptedHandler.h"
#include "sim_raw_client.h"

namespace {

using namespace std::chrono_literals;
using simtest::RawClient;
using ts3sim::Fault;
using ts3sim::FaultKind;
using ts3sim::QueryServer;
using ts3sim::Reply;
using ts3sim::ScriptedHandler;
using ts3sim::ServerOptions;

const std::string kOk = "error id=0 msg=ok\n\r";

// Options for a server that says nothing on connecting, so that the first bytes a client reads
// belong to the reply and can be compared whole.
ServerOptions noBanner() {
    ServerOptions options;
    options.banner.clear();
    return options;
}

// The text is written out here although the length comes from kStandardBanner: a change to the
// constant then shows as a difference instead of being compared with itself.
TEST(SimServer, GreetsWithTheBannerOfARealServer) {
    QueryServer server(std::make_shared<ScriptedHandler>());
    RawClient client(server.port());
    EXPECT_EQ(
        client.readBytes(ts3sim::kStandardBanner.size()),
        "TS3\n\rWelcome to the TeamSpeak 3 ServerQuery interface, type \"help\" for a list of "
        "commands and \"help <command>\" for information on a specific command.\n\r");
}

// Both servers share one script, whose single queued reply is used up by the first; the second is
// only asked for its banner.
TEST(SimServer, BannerCanBeLeftOutOrReplaced) {
    auto script = std::make_shared<ScriptedHandler>();
    script->then(Reply::ok());
    {
        QueryServer server(script, noBanner());
        RawClient client(server.port());
        EXPECT_EQ(client.exchange("version"), kOk);  // nothing before the reply
    }
    ServerOptions custom;
    // The length has to be given, as a string made from the bare literal would end at the NUL
    // after "X". The five bytes are X, NUL, Y, LF and CR.
    custom.banner = std::string("X\0Y\n\r", 5);
    QueryServer server(script, custom);
    RawClient client(server.port());
    EXPECT_EQ(client.readBytes(5), std::string("X\0Y\n\r", 5));
}

TEST(SimServer, BannerCanMisbehaveLikeAReply) {
    auto script = std::make_shared<ScriptedHandler>();
    script->then(Reply::ok());
    {
        ServerOptions trickled;
        trickled.banner = "TS3\n\r";
        // The fields are kind, payload, pause and count: one byte at a time with 1 ms between
        // them, no payload and no count.
        trickled.bannerFault = Fault{FaultKind::SingleBytes, "", 1ms, 0};
        QueryServer server(script, trickled);
        RawClient client(server.port());
        client.send("version\n\r");  // sent early: answered only once the banner is out
        // The banner ends in LF CR as well, but readReply goes on until an error line has ended,
        // so banner and reply come back in one string.
        EXPECT_EQ(client.readReply(), "TS3\n\r" + kOk);
    }
    ServerOptions hangUp = noBanner();
    hangUp.bannerFault = Fault{FaultKind::CloseWithoutReply};
    QueryServer server(script, hangUp);
    RawClient client(server.port());
    // readFor returns as soon as the peer closes, so the second is only the upper limit.
    EXPECT_EQ(client.readFor(1s), "");
    EXPECT_TRUE(client.closedByPeer());
}

TEST(SimServer, ScriptAnswersEachCommandInTurnAndRecordsItExactly) {
    auto script = std::make_shared<ScriptedHandler>();
    // Replies are used up in this order, one for each command: data, silence, plain ok. The fourth
    // command below finds the queue empty.
    script->thenBytes("a=1 b=2\n\rerror id=0 msg=ok\n\r").then(Reply::silence()).then(Reply::ok());
    QueryServer server(script, noBanner());
    RawClient client(server.port());

    EXPECT_EQ(client.exchange("serverlist -uid"), "a=1 b=2\n\rerror id=0 msg=ok\n\r");
    client.send("use sid=1\n\r");
    // Silence is no hang-up: nothing arrives in 200 ms, the connection stays open, and the next
    // command is answered by the next reply in the queue.
    EXPECT_EQ(client.readFor(200ms), "");
    EXPECT_FALSE(client.closedByPeer());
    EXPECT_EQ(client.exchange("login client_login_name=a\\sb client_login_password=\xC3\xBC"), kOk);
    // With no reply queued, no function and no fallback handler, the script answers like a server
    // that does not know the command.
    EXPECT_EQ(client.exchange("help"), "error id=256 msg=command\\snot\\sfound\n\r");
    EXPECT_EQ(script->pending(), 0u);

    // Commands are recorded without their line end, but with escapes and UTF-8 bytes as they were
    // sent.
    EXPECT_EQ(server.commands(),
              (std::vector<std::string>{
                  "serverlist -uid", "use sid=1",
                  "login client_login_name=a\\sb client_login_password=\xC3\xBC", "help"}));
}

TEST(SimServer, ScriptFallsBackToItsFunctionThenToTheFallbackHandler) {
    auto fallback =
        ts3sim::makeHandler([](const std::string& line) { return Reply::data("echo=" + line); });
    auto script = std::make_shared<ScriptedHandler>(fallback);
    // An empty optional passes the line on to the fallback handler, so "quit" ends here and "x"
    // goes on to the echo. Reply::data puts the ok line after its text.
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line == "quit") return Reply::error(7, "seven");
        return std::nullopt;
    });
    QueryServer server(script, noBanner());
    RawClient client(server.port());
    EXPECT_EQ(client.exchange("quit"), "error id=7 msg=seven\n\r");
    EXPECT_EQ(client.exchange("x"), "echo=x\n\r" + kOk);
}

TEST(SimServer, AcceptsEveryCommonLineEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> packets;
        std::vector<std::string> lines;
    };
    // In the split LF CR case the second packet starts with the CR of the first line's end; it
    // must neither become part of "b" nor end an empty line of its own. A bare line end, in
    // contrast, does count as an empty command.
    const Case cases[] = {
        {"LF CR", {"a\n\r"}, {"a"}},
        {"LF alone", {"a\nb\n"}, {"a", "b"}},
        {"CR LF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"CR of LF CR in the next packet", {"a\n", "\rb\n\r"}, {"a", "b"}},
        {"line split across packets", {"serv", "erlist -u", "id\n\r"}, {"serverlist -uid"}},
        {"inner blanks, tabs and UTF-8 kept", {"x  y\tz \xC3\xA4\n\r"}, {"x  y\tz \xC3\xA4"}},
        {"empty line", {"\n\r"}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueryServer server(ts3sim::makeHandler([](const std::string&) { return Reply::ok(); }),
                           noBanner());
        RawClient client(server.port());
        for (const auto& packet : c.packets) {
            client.send(packet);
            // TCP may join writes that follow each other closely; the pause gives the server time
            // to read each packet by itself.
            std::this_thread::sleep_for(20ms);
        }
        // The commands reach the server on its own time, so the record is compared only once the
        // expected number is in.
        ASSERT_TRUE(server.waitForCommands(c.lines.size(), 2s));
        client.readBytes(kOk.size() * c.lines.size());
        EXPECT_EQ(server.commands(), c.lines);
    }
}

TEST(SimServer, MisbehavesAsAsked) {
    // 24 bytes: 5 for the data line and 19 for the error line. The cases below build on that: half
    // is 12, and one NUL more makes 25.
    const std::string reply = "a=1\n\rerror id=0 msg=ok\n\r";
    struct Case {
        const char* name;
        Fault fault;
        std::string expected;
        bool closes;
    };
    // Where a case sets a count, it counts bytes: CloseMidReply with 2 sends "a=", and Endless
    // with "ab" and 7 sends "abababa", which ends in the middle of a repetition, and then closes.
    const Case cases[] = {
        {"none", {}, reply, false},
        {"close without reply", {FaultKind::CloseWithoutReply}, "", true},
        {"close mid reply, default half", {FaultKind::CloseMidReply}, reply.substr(0, 12), true},
        {"close mid reply after 2 bytes", {FaultKind::CloseMidReply, "", 0ms, 2}, "a=", true},
        {"garbage", {FaultKind::Garbage, "\xFF\x01zz"}, "\xFF\x01zz", false},
        {"invalid UTF-8",
         {FaultKind::InvalidUtf8},
         "a=1\xC3\x28\xA0\xA1\n\rerror id=0 msg=ok\n\r",
         false},
        {"NUL byte",
         {FaultKind::NulByte},
         std::string("a\0=1\n\rerror id=0 msg=ok\n\r", 25),
         false},
        {"CR LF framing", {FaultKind::CrLf}, "a=1\r\nerror id=0 msg=ok\r\n", false},
        {"extra lines", {FaultKind::ExtraLines, "x\n\ry\n\r"}, "x\n\ry\n\r" + reply, false},
        {"trailing lines", {FaultKind::TrailingLines, "x\n\r", 20ms}, reply + "x\n\r", false},
        {"trickle", {FaultKind::Trickle, "", 5ms, 3}, reply, false},
        {"delay", {FaultKind::Delay, "", 30ms}, reply, false},
        {"endless, capped", {FaultKind::Endless, "ab", 0ms, 7}, "abababa", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<ScriptedHandler>();
        // The second reply answers "next" in the cases that stay open; where the connection closes
        // it is never asked for.
        script->then(ts3sim::withFault(Reply::raw(reply), c.fault)).then(Reply::ok());
        QueryServer server(script, noBanner());
        RawClient client(server.port());
        client.send("cmd\n\r");
        // An empty expected text returns at once, since zero bytes are already there; the check
        // for the close then does the waiting.
        EXPECT_EQ(client.readBytes(c.expected.size()), c.expected);
        if (c.closes) {
            EXPECT_EQ(client.readFor(1s), "");
            EXPECT_TRUE(client.closedByPeer());
        } else {
            // Still open, and nothing came beyond the expected bytes.
            EXPECT_EQ(client.exchange("next"), kOk);
        }
    }
}

TEST(SimServer, SingleBytesArriveAsSeparatePackets) {
    auto script = std::make_shared<ScriptedHandler>();
    // 15 ms between bytes lets the client read each one before the next arrives; without a pause
    // several could come in one read.
    script->then(ts3sim::withFault(Reply::ok(), {FaultKind::SingleBytes, "", 15ms}));
    QueryServer server(script, noBanner());
    RawClient client(server.port());
    EXPECT_EQ(client.exchange("cmd"), kOk);
    // Round brackets make a vector of 19 ones, one for each byte of kOk; braces would make a
    // vector of two numbers.
    EXPECT_EQ(client.readSizes(), std::vector<std::size_t>(kOk.size(), 1));
}

TEST(SimServer, QuitStyleReplyClosesAfterSending) {
    auto script = std::make_shared<ScriptedHandler>();
    Reply bye = Reply::ok();
    bye.closeAfter = true;
    script->then(bye);
    QueryServer server(script, noBanner());
    RawClient client(server.port());
    client.send("quit\n\r");
    EXPECT_EQ(client.readFor(1s), kOk);
    EXPECT_TRUE(client.closedByPeer());
}

TEST(SimServer, ServesTheNextClientAfterOneHasGone) {
    std::size_t ended = 0;
    std::mutex mutex;
    ServerOptions options;
    // The callback uses the mutex and the counter by reference, so both are declared before the
    // server and outlive it.
    options.onConnectionEnded = [&](std::size_t n) {
        std::lock_guard lock(mutex);
        ended = n;
    };
    QueryServer server(ts3sim::makeHandler([](const std::string&) { return Reply::ok(); }),
                       options);
    for (int i = 0; i < 2; ++i) {
        // The client lives for one round only: its socket closes at the end of the body, before
        // the next client connects.
        RawClient client(server.port());
        client.readBytes(ts3sim::kStandardBanner.size());
        EXPECT_EQ(client.exchange("whoami"), kOk);
    }
    // The server notices a closed socket some time after the client is gone, hence the wait before
    // the counts are compared.
    ASSERT_TRUE(server.waitForConnectionsEnded(2, 2s));
    EXPECT_EQ(server.connectionsAccepted(), 2u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(ended, 2u);
}

TEST(SimServer, StopsPromptlyWhileAClientWaitsForAPausedReply) {
    auto script = std::make_shared<ScriptedHandler>();
    script->then(ts3sim::withFault(Reply::ok(), {FaultKind::Delay, "", 60s}));
    auto server = std::make_unique<QueryServer>(script, noBanner());
    RawClient client(server->port());
    client.send("cmd\n\r");
    // Stopping must hit the server inside the pause, so the test waits until the command has
    // arrived.
    ASSERT_TRUE(server->waitForCommands(1, 2s));
    auto started = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // not the 60 s of the pause
    // Stopping drops the delayed reply and closes the connection; it does not send the reply
    // early.
    EXPECT_EQ(client.readFor(1s), "");
    EXPECT_TRUE(client.closedByPeer());
}

TEST(SimServer, ListensOnIpv6Loopback) {
    ServerOptions options = noBanner();
    // The server option takes the address in brackets, while RawClient below needs it bare,
    // because make_address parses no brackets.
    options.host = "[::1]";
    std::unique_ptr<QueryServer> server;
    try {
        server = std::make_unique<QueryServer>(
            ts3sim::makeHandler([](const std::string&) { return Reply::ok(); }), options);
    } catch (const std::system_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    RawClient client(server->port(), "::1");
    EXPECT_EQ(client.exchange("x"), kOk);
}

}  // namespace
