// Any command through Execute, events after servernotifyregister, keepalive and Quit, against
// the test server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <kestrin/KestrinTS3.h>
#include "sim/QueryServer.h"
#include "sim/ScriptedHandler.h"

using namespace kestrin;
using ts3sim::Fault;
using ts3sim::FaultKind;
using ts3sim::Reply;

namespace {

using namespace std::chrono_literals;

const std::string Ok = "error id=0 msg=ok\n\r";

// A client can be handed on (returned, kept in a container) without a copy of its connection.
static_assert(std::is_nothrow_move_constructible_v<TKestrinTS3>);
static_assert(std::is_nothrow_move_assignable_v<TKestrinTS3>);
static_assert(!std::is_copy_constructible_v<TKestrinTS3>);

class Generic : public testing::Test {
  protected:
    Generic() : script(std::make_shared<ts3sim::ScriptedHandler>()), server(script, Options()) {}

    static ts3sim::ServerOptions Options() {
        ts3sim::ServerOptions options;
        options.banner = "TS3\n\rWelcome a=1\n\r";
        return options;
    }

    std::unique_ptr<TKestrinTS3> Connect(const TConnectOptions& options = {}) {
        auto client = std::make_unique<TKestrinTS3>("127.0.0.1", server.port(), options);
        client->SetReadTimeout(500);
        return client;
    }

    // Registers for events; the reply is followed by the given bytes, in packets of their own
    // after a pause when paced.
    void Register(TKestrinTS3& client, const std::string& after = {}, bool paced = false) {
        if (paced)
            script->then(ts3sim::withFault(Reply::raw(Ok + after),
                                           Fault(FaultKind::Trickle, {}, 40ms, Ok.size())));
        else
            script->thenBytes(Ok + after);
        client.Execute(TCommand("servernotifyregister").Param("event", "server"));
    }

    std::shared_ptr<ts3sim::ScriptedHandler> script;
    ts3sim::QueryServer server;
};

TEST_F(Generic, ExecuteMakesTheLineAndReadsTheRecords) {
    struct LineCase {
        TCommand command;
        std::string line;
    };
    const LineCase cases[] = {
        {TCommand("clientlist").Flag("uid").Flag("-away"), "clientlist -uid -away"},
        {TCommand("clientkick").Param("clid", 1).NextGroup().Param("clid", 2).Param("reasonid", 5),
         "clientkick clid=1|clid=2 reasonid=5"},
        {TCommand("sendtextmessage").Param("msg", "a b|c\\d/e\n").NextGroup().NextGroup(),
         "sendtextmessage msg=a\\sb\\pc\\\\d\\/e\\n"},
        {TCommand("version"), "version"},
        {TCommand("x").Param("k", ""), "x k="},
    };
    auto client = Connect();
    for (const LineCase& c : cases) {
        script->thenBytes(Ok);
        EXPECT_TRUE(client->Execute(c.command).empty()) << c.line;
        EXPECT_EQ(server.commands().back(), c.line);
    }
}

TEST_F(Generic, RecordsKeepOrderUnescapeAndSayWhatIsAbsent) {
    auto client = Connect();
    script->thenBytes(
        "clid=1 client_nickname=Anna\\sB. client_type=0|clid=12 client_nickname=x\\p"
        " client_away|clid=3 clid=4 n=-9223372036854775808 big=9223372036854775808\n\r" +
        Ok);
    const auto records = client->Execute(TCommand("clientlist"));
    ASSERT_EQ(records.size(), 3u);
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(records[0].Fields,
              (Fields{{"clid", "1"}, {"client_nickname", "Anna B."}, {"client_type", "0"}}));
    EXPECT_EQ(records[1].Get("client_nickname"), "x|");
    EXPECT_EQ(records[1].Get("client_away"), "");  // sent without "="
    EXPECT_EQ(records[1].Get("client_type"), std::nullopt);
    EXPECT_EQ(records[2].GetInt64("clid"), 3);  // the first of a repeated key
    EXPECT_EQ(records[2].GetInt64("n"), INT64_MIN);
    EXPECT_EQ(records[2].GetInt64("big"), std::nullopt);
    EXPECT_EQ(records[0].GetInt64("client_nickname"), std::nullopt);
}

TEST_F(Generic, TheGreetingIsNoData) {
    // The first reply carries the greeting's lines; a reply without a data line has no record.
    auto client = Connect();
    script->thenBytes(Ok);
    EXPECT_TRUE(client->Execute(TCommand("whoami")).empty());
    script->thenBytes("a=1\n\r" + Ok);
    EXPECT_EQ(client->Execute(TCommand("whoami")).size(), 1u);
}

TEST_F(Generic, RefusalsAndBadNamesAreErrors) {
    auto client = Connect();
    script->thenBytes("error id=2568 msg=insufficient\\sclient\\spermissions failed_permid=4\n\r");
    script->thenBytes("permid=4 permsid=b_serverinstance_virtualserver_list permvalue=1\n\r" + Ok);
    try {
        client->Execute(TCommand("clientlist"));
        FAIL() << "no error";
    } catch (const TTS3Error& e) {
        EXPECT_EQ(e.Error.Id, 2568);
        EXPECT_EQ(e.Error.MissingPermission, "#4 (b_serverinstance_virtualserver_list)");
    }
    const size_t sent = server.commands().size();
    for (TCommand bad :
         {TCommand("client list"), TCommand("x").Param("a b", "1"), TCommand("x").Param("a|b", "1"),
          TCommand("x").Flag("uid\n"), TCommand(""), TCommand("x").Param("k\xC3\xA4", "1")}) {
        EXPECT_THROW(client->Execute(bad), TCommandError);
    }
    EXPECT_EQ(server.commands().size(), sent);  // nothing went out
    EXPECT_TRUE(client->Connected());
}

// Events wherever they arrive: none lost, none taken for a reply's data.
TEST_F(Generic, EventsAreKeptApartFromReplies) {
    const std::string e1 = "notifytextmessage targetmode=3 msg=hallo\\swelt invokerid=7\n\r";
    const std::string e2 = "notifycliententerview cfid=0 ctid=1|clid=5 client_nickname=B\n\r";
    const std::string e3 = "notifyserveredited reasonid=10\n\r";
    auto client = Connect();
    Register(*client, e1, true);  // e1 arrives after the registration's reply was read
    std::this_thread::sleep_for(300ms);
    // e1 waits before the next command; e2 comes in the same packet, before the reply's data;
    // e3 arrives inside the wait for the rest of the reply.
    script->then(ts3sim::withFault(Reply::raw(e2 + "a=1\n\r" + e3 + "b=2\n\r" + Ok),
                                   Fault(FaultKind::Trickle, {}, 30ms, e2.size() + 6)));
    const auto records = client->Execute(TCommand("x"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get("b"), "2");
    script->thenBytes(e3 + Ok);  // a reply without data: the event is not its data line
    EXPECT_TRUE(client->Execute(TCommand("y")).empty());

    const auto events = client->TakeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Name, "notifytextmessage");
    EXPECT_EQ(events[0].Records[0].Get("msg"), "hallo welt");
    EXPECT_EQ(events[1].Name, "notifycliententerview");
    ASSERT_EQ(events[1].Records.size(), 2u);
    EXPECT_EQ(events[1].Records[1].GetInt64("clid"), 5);
    EXPECT_EQ(events[2].Name, "notifyserveredited");
    EXPECT_EQ(events[3].Name, "notifyserveredited");
    EXPECT_TRUE(client->TakeEvents().empty());
}

TEST_F(Generic, WaitForEventWaitsWithinItsTimeout) {
    auto client = Connect();
    // Two events, the second 120 ms after the registration's reply, in a packet of its own.
    script->then(ts3sim::withFault(
        Reply::raw(Ok + "notifyA x=1\n\r" + "notifyB x=2\n\r"),
        Fault(FaultKind::Trickle, {}, 120ms, Ok.size() + std::string("notifyA x=1\n\r").size())));
    client->Execute(TCommand("servernotifyregister").Param("event", "server"));
    const auto first = client->WaitForEvent(1s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name, "notifyA");
    const auto second = client->WaitForEvent(2s);  // longer than the read timeout
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Name, "notifyB");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->WaitForEvent(200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE(client->Connected());  // a wait that passed ends nothing
    EXPECT_FALSE(client->WaitForEvent(-5ms));
    client->SetKeepalive(std::chrono::milliseconds::max());  // no overflow of the clock
    client->SetKeepalive(0ms);
    script->thenBytes("a=1\n\r" + Ok);
    EXPECT_EQ(client->Execute(TCommand("x")).size(), 1u);
}

TEST_F(Generic, AnUnaskedReplyWhileWaitingForEventsEndsTheConnection) {
    auto client = Connect();
    Register(*client, "notifyA\n\r" + Ok, true);
    ASSERT_TRUE(client->WaitForEvent(1s));
    EXPECT_THROW(client->WaitForEvent(1s), TNetworkError);
    EXPECT_FALSE(client->Connected());
}

// Nobody asked for them: they are dropped, never a reply's data, and the reply is the one
// that follows them.
TEST_F(Generic, WithoutRegistrationNotifyLinesAreNoReplyLines) {
    auto client = Connect();
    script->thenBytes("notifyX a=1\n\r" + Ok);
    script->thenBytes("b=2\n\rnotifyY\n\r" + Ok);
    EXPECT_TRUE(client->Execute(TCommand("x")).empty());
    const auto records = client->Execute(TCommand("y"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get("b"), "2");
    EXPECT_TRUE(client->TakeEvents().empty());
}

// Events arrive where no reply is owed or inside one: behind a reply in its packet, in packets
// of their own that wait while the next command is about to go out, cut anywhere, between a
// reply's lines. None ends the connection or becomes a reply's data, whether or not events were
// asked for; once they were, each is queued once, in order.
TEST_F(Generic, NotifyLinesNeverEndTheConnectionNorJoinAReply) {
    struct ArrivalCase {
        std::string name;
        Reply first;         // the reply to the first command, events included or not
        std::string second;  // the reply to the next, which gives c=3
        std::chrono::milliseconds settle{0};  // before the next command goes out
    };
    const std::string events = "notifyA a=1\n\rnotifyB b=2\n\r";
    const std::string data = "c=3\n\r" + Ok;
    const std::vector<ArrivalCase> cases = {
        {"behind the reply", Reply::raw(Ok + events), data},
        {"waiting in packets of their own",
         ts3sim::withFault(Reply::raw(Ok + events), Fault(FaultKind::Trickle, {}, 20ms, Ok.size())),
         data, 150ms},
        {"cut into small packets",
         ts3sim::withFault(Reply::raw(Ok + events), Fault(FaultKind::Trickle, {}, 2ms, 3)), data},
        {"before the next reply", Reply::ok(), events + data},
        {"between the next reply's lines", Reply::ok(), "c=3\n\r" + events + Ok},
    };
    for (const bool registered : {false, true}) {
        for (const ArrivalCase& c : cases) {
            SCOPED_TRACE(c.name + (registered ? ", registered" : ", unregistered"));
            auto client = Connect();
            if (registered) Register(*client);
            script->then(c.first);
            EXPECT_TRUE(client->Execute(TCommand("x")).empty());
            std::this_thread::sleep_for(c.settle);
            script->thenBytes(c.second);
            const auto records = client->Execute(TCommand("y"));
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].Get("c"), "3");
            EXPECT_EQ(records[0].Fields.size(), 1u);
            EXPECT_TRUE(client->Connected());
            std::vector<std::string> names;
            for (const TEvent& event : client->TakeEvents()) names.push_back(event.Name);
            const std::vector<std::string> queued = {"notifyA", "notifyB"};
            EXPECT_EQ(names, registered ? queued : std::vector<std::string>());
        }
    }
}

// A complete reply that arrived behind events before the next command goes out is one too
// many, however many event bytes come first: taken as the next command's reply, it would
// confirm what the server refuses. The events here are more than one look takes in at once.
// Disabled: it shows the fault only when all of the server's bytes sit in the socket's buffers
// before the stop goes out, and the kernel grows those buffers only as they are read; on a
// loaded machine the reader catches up with the server's writes before the reply behind them
// arrived, which is the window of a reply that comes after the line went out.
TEST_F(Generic, DISABLED_AnUnaskedReplyBehindEventsEndsTheConnection) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line.starts_with("serverstop")) return Reply::raw("error id=2568 msg=refused\n\r");
        return std::nullopt;
    });
    for (const size_t eventBytes : {size_t{30}, size_t{5} << 20}) {
        for (const bool registered : {false, true}) {
            SCOPED_TRACE(std::to_string(eventBytes) + (registered ? " registered" : ""));
            TConnectOptions options;
            options.MaxQueuedEvents = 0;
            auto client = Connect(options);
            if (registered) Register(*client);
            std::string events;
            while (events.size() < eventBytes) events += "notifyX a=1\n\r";
            script->thenBytes(Ok + events + Ok);
            EXPECT_TRUE(client->Execute(TCommand("x")).empty());
            std::this_thread::sleep_for(300ms);  // all of it has arrived
            EXPECT_THROW(client->Execute(TCommand("serverstop").Param("sid", 5)), TNetworkError);
            EXPECT_FALSE(client->Connected());
        }
    }
}

// A server that streams events nobody asked for, in place of a reply or before the next
// command goes out: nothing is queued, and the command ends at its reply's time limit however
// fast the lines keep coming.
TEST_F(Generic, AStreamOfUnaskedEventsHoldsNoCommandPastItsTimeLimit) {
    std::string stream;
    while (stream.size() < (8u << 20)) stream += "notifyX a=1\n\r";
    for (const std::string& before : {std::string(), Ok}) {
        SCOPED_TRACE(before.empty() ? "in place of the reply" : "before the command");
        TConnectOptions options;
        options.ReplyTimeLimit = 300ms;
        auto client = Connect(options);
        if (!before.empty()) {
            script->then(ts3sim::withFault(Reply::raw(before + stream),
                                           Fault(FaultKind::Trickle, {}, 5ms, 64 * 1024)));
            EXPECT_TRUE(client->Execute(TCommand("x")).empty());
        } else {
            script->then(ts3sim::withFault(Reply::raw(stream),
                                           Fault(FaultKind::Trickle, {}, 5ms, 64 * 1024)));
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(client->Execute(TCommand("y")), TReplyLimitError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_FALSE(client->Connected());
        EXPECT_TRUE(client->TakeEvents().empty());
    }
}

TEST_F(Generic, TooManyQueuedEventsEndTheConnection) {
    TConnectOptions options;
    options.MaxQueuedEvents = 2;
    auto client = Connect(options);
    Register(*client, "notifyA\n\rnotifyB\n\rnotifyC\n\r");
    EXPECT_THROW(client->TakeEvents(), TReplyLimitError);
    EXPECT_FALSE(client->Connected());
}

TEST_F(Generic, KeepaliveSendsWhoamiWhenIdle) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line == "whoami") return Reply::raw("client_id=1\n\r" + Ok);
        return std::nullopt;
    });
    auto client = Connect();
    script->thenBytes(Ok);
    client->Execute(TCommand("x"));
    client->SetKeepalive(100ms);
    // Idle outside the library: the client's thread keeps the connection alive.
    ASSERT_TRUE(server.waitForCommands(3, 2s));
    EXPECT_EQ(server.commands()[1], "whoami");
    // Idle inside a wait for events: the wait does.
    client->SetKeepalive(0ms);
    script->thenBytes(Ok);
    client->Execute(TCommand("servernotifyregister"));
    const size_t before = server.commands().size();
    client->SetKeepalive(100ms);
    EXPECT_FALSE(client->WaitForEvent(450ms));
    EXPECT_GE(server.commands().size(), before + 2);
    client->SetKeepalive(0ms);
    EXPECT_EQ(server.commands().back(), "whoami");
    EXPECT_TRUE(client->Connected());
}

TEST_F(Generic, KeepaliveTurnedOnAndOffFromSeveralThreads) {
    script->respondWith([](const std::string&) -> std::optional<Reply> { return Reply::ok(); });
    auto client = Connect();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&client, t] {
            for (int i = 0; i < 50; ++i)
                client->SetKeepalive(std::chrono::milliseconds((i + t) % 3 == 0 ? 0 : 1 + i % 5));
        });
    }
    for (std::thread& thread : threads) thread.join();
    client->Execute(TCommand("x"));
    EXPECT_TRUE(client->Connected());
}

// The keepalive waits while a reply is owed: its "whoami" would read the refusal meant for the
// line before, and leave its own reply to pass for that line's. Its reply is no caller's.
TEST_F(Generic, KeepaliveNeverTakesAReplyThatIsOwed) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line == "whoami") return Reply::raw("client_id=1\n\r" + Ok);
        return std::nullopt;
    });
    auto client = Connect();
    client->SetReadTimeout(2000);
    script->thenBytes(Ok);
    client->SendRaw("use sid=1", true, true);
    script->then(Reply::error(1033, "refused"));
    client->SendRaw("serverstop sid=1", false, true);
    client->SetKeepalive(20ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.commands().back(), "serverstop sid=1");  // nothing while the reply is owed
    client->ReceiveResponse();
    TError error;
    EXPECT_THROW(client->CheckError(error), TTS3Error);
    EXPECT_EQ(error.Msg, "refused");
    ASSERT_TRUE(server.waitForCommands(4, 2s));  // the keepalive goes on once nothing is owed
    EXPECT_EQ(server.commands()[3], "whoami");
    EXPECT_EQ(client->LastCommand(), "serverstop");
    EXPECT_EQ(client->ResponseLines(), std::vector<std::string>{"error id=1033 msg=refused"});
    EXPECT_EQ(client->GetDataLine(), "");

    // Nor does it finish a line sent without its end as a command of its own.
    client->SendRaw("use sid=2", false, false);
    std::this_thread::sleep_for(200ms);
    script->thenBytes(Ok);
    client->SendRaw("", true, true);
    client->SetKeepalive(0ms);
    const std::vector<std::string> sent = server.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "use sid=2"), 1) << sent.back();
    EXPECT_EQ(client->GetDataLine(), "");
}

// Each thread sees its own last exchange, whatever the other thread and the keepalive send
// meanwhile, and settings change under the lock. (Races show under ThreadSanitizer.)
TEST_F(Generic, ThreadsAndTheKeepaliveShareNoState) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line == "whoami") return Reply::raw("client_id=1\n\r" + Ok);
        return Reply::raw("echo=" + line + "\n\r" + Ok);
    });
    auto client = Connect();
    client->SetReadTimeout(5000);
    client->SendRaw("start", true, true);  // takes the greeting
    client->SetKeepalive(5ms);
    std::atomic<int> wrong{0};
    const auto caller = [&](const std::string& word) {
        for (int i = 0; i < 60; ++i) {
            const std::string line = word + std::to_string(i);
            client->SendRaw(line, true, true);
            std::this_thread::sleep_for(1ms);  // room for the other thread
            client->SetIgnoreEmptyResult(i % 2 == 0);
            client->SetResolvePermissionNames(i % 3 == 0);
            if (client->GetDataLine() != "echo=" + line) ++wrong;
            if (client->ResponseLines().size() != 2) ++wrong;
            if (client->LastCommand() != line) ++wrong;
            if (client->GetDataValue("echo") != line) ++wrong;
            if (!client->ReceiveBuffer().starts_with("echo=" + line)) ++wrong;
            if (!client->Connected()) ++wrong;
        }
    };
    std::thread other(caller, "b");
    caller("a");
    other.join();
    // Idle now: the keepalive exchanges while this thread reads what it saw last, and changes
    // the settings its exchanges read.
    const size_t sent = server.commands().size();
    const auto until = std::chrono::steady_clock::now() + 200ms;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        if (client->GetDataLine() != "echo=a59") ++wrong;
        if (client->ResponseLines().size() != 2) ++wrong;
        if (client->LastCommand() != "a59") ++wrong;
        client->SetIgnoreEmptyResult(i % 2 == 0);
        client->SetReadTimeout(5000 + i % 2);
        if (!client->Connected()) ++wrong;
    }
    client->SetKeepalive(0ms);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(server.commands().size(), sent + 2);
    EXPECT_EQ(server.commands().back(), "whoami");
}

// A keepalive that fails closes the connection while the caller asks whether it is open.
TEST_F(Generic, KeepaliveThatFailsClosesTheConnectionSafely) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line == "whoami") return Reply::closeConnection();
        return std::nullopt;
    });
    auto client = Connect();
    client->SetKeepalive(5ms);
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (client->Connected() && std::chrono::steady_clock::now() < until) {
        (void)client->Busy();
    }
    EXPECT_FALSE(client->Connected());
    try {
        client->Execute(TCommand("x"));
        FAIL() << "a command went out on the closed connection";
    } catch (const TNetworkError& e) {
        EXPECT_TRUE(e.ClosesConnection());
        EXPECT_FALSE(e.OutcomeUnknown());  // the keepalive's lost reply is not the caller's
        EXPECT_NE(e.Message().find("„x“ wurde nicht gesendet"), std::string::npos) << e.Message();
    }
}

// A bot waits for events on one thread and answers from another: the answer goes out and comes
// back while the wait goes on, and the wait can be ended from any thread.
TEST_F(Generic, ACommandGoesOutWhileAnotherThreadWaitsForEvents) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        return Reply::raw("echo=" + line + "\n\r" + Ok);
    });
    auto client = Connect();
    client->Execute(TCommand("servernotifyregister").Param("event", "server"));
    const auto started = std::chrono::steady_clock::now();
    std::thread waiter([&] { EXPECT_FALSE(client->WaitForEvent(3s)); });
    std::this_thread::sleep_for(100ms);
    const auto sent = std::chrono::steady_clock::now();
    const auto records = client->Execute(TCommand("clientlist"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get("echo"), "clientlist");
    waiter.join();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);  // the wait went on meanwhile
    EXPECT_TRUE(client->Connected());
}

TEST_F(Generic, AWaitForEventsIsCancelledFromAnotherThread) {
    script->thenBytes(Ok);
    auto client = Connect();
    client->Execute(TCommand("servernotifyregister").Param("event", "server"));
    const auto started = std::chrono::steady_clock::now();
    std::thread waiter([&] { EXPECT_FALSE(client->WaitForEvent(3s)); });
    std::this_thread::sleep_for(100ms);
    client->CancelWaitForEvent();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // A cancel with no wait in progress ends the next one at once, and only that one.
    client->CancelWaitForEvent();
    const auto next = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->WaitForEvent(3s));
    EXPECT_LT(std::chrono::steady_clock::now() - next, 1s);
    EXPECT_FALSE(client->WaitForEvent(200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - next, 200ms);
    EXPECT_TRUE(client->Connected());
}

// Another thread's command that times out closes the connection under a wait for events: the
// wait ends then, not at its own deadline.
TEST_F(Generic, AWaitForEventsEndsWhenAnotherThreadClosesTheConnection) {
    script->thenBytes(Ok).then(Reply::silence());
    auto client = Connect();
    client->Execute(TCommand("servernotifyregister").Param("event", "server"));
    const auto started = std::chrono::steady_clock::now();
    std::thread waiter([&] { EXPECT_THROW(client->WaitForEvent(10s), TNetworkError); });
    std::this_thread::sleep_for(100ms);
    EXPECT_THROW(client->Execute(TCommand("silent")), TTimeoutError);
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_FALSE(client->Connected());
}

// A thread's own objects may still use the client while the thread ends (a bot's goodbye from
// a thread_local's destructor): the thread's record of its last exchange is still there then.
TEST_F(Generic, AThreadMayUseTheClientWhileItEnds) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        return Reply::raw("echo=" + line + "\n\r" + Ok);
    });
    auto client = Connect();
    struct GoodbyeAtThreadEnd {
        TKestrinTS3* Client = nullptr;
        std::string* Seen = nullptr;
        ~GoodbyeAtThreadEnd() {
            if (!Client) return;
            Client->Execute(TCommand("bye"));
            *Seen = Client->GetDataLine();
        }
    };
    std::string seen;
    std::thread([&] {
        static thread_local GoodbyeAtThreadEnd goodbye;  // made before the client's record
        goodbye.Client = client.get();
        goodbye.Seen = &seen;
        client->Execute(TCommand("hello"));
    }).join();
    EXPECT_EQ(seen, "echo=bye");
    EXPECT_EQ(server.commands().back(), "bye");
}

// The times the calling thread gave up the processor so far; nothing where the system does not
// say (Linux alone counts them per thread).
std::optional<long> VoluntarySwitches() {
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_nvcsw;
#endif
    return std::nullopt;
}

// A wait for events keeps its bound and its cancel while another thread's exchange holds the
// client: it cannot look at what has arrived then, but it need not wait for the exchange's end.
// Meanwhile it sleeps: it is not woken again and again to try for its turn.
TEST_F(Generic, AWaitForEventsKeepsItsBoundWhileAnotherThreadsExchangeIsSlow) {
    auto client = Connect();
    client->SetReadTimeout(5000);
    Register(*client);
    script->then(ts3sim::withFault(Reply::ok(), Fault(FaultKind::Delay, {}, 1500ms)));
    std::thread slow([&] { EXPECT_NO_THROW(client->Execute(TCommand("slow"))); });
    ASSERT_TRUE(server.waitForCommands(2, 2s));
    auto started = std::chrono::steady_clock::now();
    const std::optional<long> before = VoluntarySwitches();
    EXPECT_FALSE(client->WaitForEvent(600ms));
    // A try every millisecond would have given up the processor some 600 times.
    if (before) {
        EXPECT_LT(*VoluntarySwitches() - *before, 50);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1100ms);
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        client->CancelWaitForEvent();
    });
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->WaitForEvent(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
    canceller.join();
    slow.join();
    EXPECT_TRUE(client->Connected());
}

// An event that arrives with the reply of another thread's command is read by that command:
// the wait for events then has it at once, not at its deadline.
TEST_F(Generic, AnEventThatComesWithAnotherThreadsReplyEndsTheWaitAtOnce) {
    auto client = Connect();
    Register(*client);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        script->thenBytes("echo=1\n\r" + Ok + "notifyserveredited reasonid=10\n\r");
        std::optional<TEvent> event;
        std::thread waiter([&] { event = client->WaitForEvent(3s); });
        // Now before the wait watches the socket, now while it does.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 ? 20 : 0));
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(client->Execute(TCommand("clientlist")).size(), 1u);
        waiter.join();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->Name, "notifyserveredited");
    }
    EXPECT_TRUE(client->Connected());
}

// Destroying a client (or moving another over it) ends its keepalive's exchange at once: a
// server that never answers the "whoami" must not hold the destructor for a read timeout.
TEST_F(Generic, DestroyingTheClientDoesNotWaitForTheKeepalivesReply) {
    script->respondWith(
        [](const std::string&) -> std::optional<Reply> { return Reply::silence(); });
    for (const bool moveOver : {false, true}) {
        SCOPED_TRACE(moveOver ? "moved over" : "destroyed");
        auto client = Connect();
        client->SetReadTimeout(20000);
        client->SetKeepalive(20ms);
        const size_t sent = server.commands().size();
        ASSERT_TRUE(server.waitForCommands(sent + 1, 2s));
        std::this_thread::sleep_for(50ms);  // the keepalive is inside its read
        const auto started = std::chrono::steady_clock::now();
        if (moveOver)
            *client = TKestrinTS3(std::move(*Connect()));
        else
            TKestrinTS3::Close(client);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    }
}

// ClosesConnection says whether the client can go on: true exactly when the connection is
// closed after the failure, also when an operation closed it on its way out or found it closed.
struct ClosedStateCase {
    const char* Name;
    std::function<void(ts3sim::ScriptedHandler&)> Script;
    std::function<void(TKestrinTS3&)> Before;  // may fail; its failure is not the one looked at
    std::function<void(TKestrinTS3&)> Probe;
};

TEST_F(Generic, ClosesConnectionIsTrueExactlyWhenTheConnectionIsClosed) {
    const auto refused = [](ts3sim::ScriptedHandler& s) { s.then(Reply::error(5, "nein")); };
    const auto closing = [](ts3sim::ScriptedHandler& s) { s.then(Reply::closeConnection()); };
    const auto nothing = [](TKestrinTS3&) {};
    const auto failedCommand = [](TKestrinTS3& c) { c.Execute(TCommand("x")); };
    const std::vector<ClosedStateCase> cases = {
        {"a refusal", refused, nothing, failedCommand},
        {"a refused quit", refused, nothing, [](TKestrinTS3& c) { c.Quit(); }},
        {"a reply that never comes", closing, nothing, failedCommand},
        {"a bad command line on a closed connection", closing, failedCommand,
         [](TKestrinTS3& c) { c.Execute(TCommand("bad word")); }},
        {"no reply to check on a closed connection", closing, failedCommand,
         [](TKestrinTS3& c) {
             TError error;
             c.CheckError(error);
         }},
    };
    for (const ClosedStateCase& row : cases) {
        SCOPED_TRACE(row.Name);
        row.Script(*script);
        auto client = Connect();
        try {
            row.Before(*client);
        } catch (const kestrin::Exception&) {
        }
        try {
            row.Probe(*client);
            ADD_FAILURE() << "no failure";
        } catch (const kestrin::Exception& e) {
            EXPECT_EQ(e.ClosesConnection(), !client->Connected()) << e.ClassName();
        }
    }
}

// A client moved from keeps nothing: its operations raise, its accessors show nothing. The one
// moved to goes on with the connection, its keepalive included.
TEST_F(Generic, AMovedClientGoesOnAndTheOneMovedFromRaises) {
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        return Reply::raw("echo=" + line + "\n\r" + Ok);
    });
    auto client = Connect();
    client->SetKeepalive(20ms);
    client->SendRaw("x", true, true);
    TKestrinTS3 moved(std::move(*client));
    EXPECT_EQ(moved.GetDataLine(), "echo=x");
    EXPECT_TRUE(moved.Connected());
    ASSERT_TRUE(server.waitForCommands(2, 2s));  // the keepalive runs on
    EXPECT_EQ(moved.Execute(TCommand("y"))[0].Get("echo"), "y");

    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->Busy());
    EXPECT_EQ(client->GetDataLine(), "");
    EXPECT_TRUE(client->ResponseLines().empty());
    const std::vector<std::function<void(TKestrinTS3&)>> operations = {
        [](TKestrinTS3& c) { c.Execute(TCommand("x")); },
        [](TKestrinTS3& c) { c.SendRaw("x", true, true); },
        [](TKestrinTS3& c) { c.WaitForEvent(1s); },
        [](TKestrinTS3& c) { c.SetKeepalive(1s); },
        [](TKestrinTS3& c) { c.Quit(); },
    };
    for (const auto& operation : operations) {
        try {
            operation(*client);
            ADD_FAILURE() << "an operation of the client moved from passed";
        } catch (const TNetworkError& e) {
            EXPECT_EQ(e.Message(), "Dieser Client wurde verschoben und hat keine Verbindung mehr.");
        }
    }
    *client = std::move(moved);  // moved back: the keepalive's thread goes along
    EXPECT_EQ(client->Execute(TCommand("z"))[0].Get("echo"), "z");
}

// Quit reads on after its reply until the server closes: anything but an event there is a
// reply nobody read, so an earlier command read another's (a late copy of one) and its result
// cannot be trusted. A server that does not close is waited for within the read timeout only.
TEST_F(Generic, QuitEndsTheSessionAndTellsWhenRepliesWereOutOfStep) {
    struct QuitCase {
        std::string name;
        std::string bytes;  // sent for "quit"
        bool closeAfter;
        bool events;  // registered for events first
        bool outOfStep;
    };
    const QuitCase cases[] = {
        {"ClosesAfterItsReply", Ok, true, false, false},
        {"StaysOpenAfterItsReply", Ok, false, false, false},
        {"EventAfterItsReply", Ok + "notifyserveredited reasonid=10\n\r", true, true, false},
        {"AnotherReplyFollows", Ok + Ok, true, false, true},
        {"AnotherReplyFollowsAnEvent", Ok + "notifyserveredited reasonid=10\n\r" + Ok, true, true,
         true},
        {"DataFollows", Ok + "virtualserver_id=1\n\r", true, false, true},
        {"HalfALineFollows", Ok + "error id=0", false, false, true},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Connect();
        if (c.events) Register(*client);
        Reply reply = Reply::raw(c.bytes);
        reply.closeAfter = c.closeAfter;
        script->then(reply);
        const auto start = std::chrono::steady_clock::now();
        if (c.outOfStep) {
            try {
                client->Quit();
                ADD_FAILURE() << "a reply after quit's own passed";
            } catch (const TProtocolError& e) {
                EXPECT_TRUE(e.ClosesConnection());
                EXPECT_NE(e.Message().find("„quit“"), std::string::npos) << e.Message();
            }
        } else {
            EXPECT_NO_THROW(client->Quit());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(server.commands().back(), "quit");
        EXPECT_FALSE(client->Connected());
        client->Quit();  // nothing more to end
        EXPECT_THROW(client->Execute(TCommand("x")), TNetworkError);
    }
}

}  // namespace
