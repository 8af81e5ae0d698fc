// The asynchronous client against the test server on loopback: the operations, their failures,
// their cancellation, and many of them at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <kestrin/AsyncClient.h>
#include "sim/QueryServer.h"
#include "sim/ScriptedHandler.h"
#include "sim/Simulator.h"

using namespace kestrin;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

namespace {

// Every case starts from this scenario, with its own rules appended; the closing line break lets
// them follow directly. Expected texts below come from here: "Lobby,Zwei" from the two server
// lines, "#11 (b_virtualserver_stop_any)" from the permission and the refused serverstop, "Hallo"
// from the event.
const std::string Instance =
    R"(server id=1 port=9987 status=online clients=2 queryclients=0 maxclients=32 uptime=100 name=Lobby autostart=1 machine_id
server id=2 port=9988 status=online clients=0 queryclients=0 maxclients=32 uptime=100 name=Zwei autostart=1 machine_id
login serveradmin s3cret
permission 11 b_virtualserver_stop_any
on serverstop sid=2 refuse 11
event notifytextmessage targetmode=3 msg=Hallo invokerid=5
)";

// Each mark brings its own leading space, so a failure with neither adds nothing, and their order
// is fixed: "TTimeoutError closes unknown", never the other way round. The expected strings are
// compared literally.
std::string Flags(const Exception& failure) {
    return std::string(failure.ClosesConnection() ? " closes" : "") +
           (failure.OutcomeUnknown() ? " unknown" : "");
}

// What a caller learns of a failure, in one line.
std::string Described(const std::exception_ptr& failure) {
    // Rethrowing lets the catch clauses sort the failure by type. TTS3Error must come before
    // Exception, its base, which would otherwise take it and lose the error number. A type that
    // none of the clauses names leaves this function as an exception.
    try {
        std::rethrow_exception(failure);
    } catch (const TTS3Error& refusal) {
        // Empty when the refusal names no permission: "TTS3Error 518" against "TTS3Error 2568 #11
        // (b_virtualserver_stop_any)".
        const std::string missing = refusal.Error.MissingPermission;
        return "TTS3Error " + std::to_string(refusal.Error.Id) +
               (missing.empty() ? "" : " " + missing) + Flags(refusal);
    } catch (const Exception& error) {
        return error.ClassName() + Flags(error);
    } catch (const asio::system_error& error) {
        // A fixed word for a cancelled operation, because the message text of this code differs
        // between platforms.
        return error.code() == asio::error::operation_aborted ? "aborted" : error.what();
    }
}

// Turns an operation's end into text, so that a case can go on after a failure and log several in
// a row. The operation is awaited inside the try, which is what brings its exceptions here; its
// result is dropped, and success reads "ok".
template <class T>
asio::awaitable<std::string> Outcome(asio::awaitable<T> operation) {
    try {
        co_await std::move(operation);
    } catch (...) {
        co_return Described(std::current_exception());
    }
    co_return "ok";
}

// Joins the names in the order of the reply; a record without a name shows as "-", so a missing
// field changes the text instead of vanishing from it.
std::string Names(const std::vector<TRecord>& records) {
    std::string names;
    for (const TRecord& record : records)
        names += (names.empty() ? "" : ",") + record.Get("virtualserver_name").value_or("-");
    return names;
}

// Gives the names on success and the described failure otherwise, so a case can close with it to
// show in one word whether the client still works.
asio::awaitable<std::string> Listed(TAsyncClient& client) {
    try {
        co_return Names(co_await client.Execute(TCommand("serverlist")));
    } catch (...) {
        co_return Described(std::current_exception());
    }
}

// An empty result of the wait reads "none"; an event without a msg ends in "-". Failures are not
// caught here: a case that expects one wraps NextEvent in Outcome instead.
asio::awaitable<std::string> EventText(TAsyncClient& client, std::chrono::milliseconds timeout) {
    const std::optional<TEvent> event = co_await client.NextEvent(timeout);
    if (!event) co_return "none";
    co_return event->Name + " " + event->Records.at(0).Get("msg").value_or("-");
}

// The operation, cancelled by its caller after a while unless it is over by then.
template <class T>
asio::awaitable<T> CancelledAfter(asio::awaitable<T> operation, std::chrono::milliseconds after) {
    // The timer and the operation run on the executor of the coroutine that awaits them.
    const auto executor = co_await asio::this_coro::executor;
    // Shared with the timer's handler, which may still be queued when this coroutine has ended and
    // its frame is gone.
    auto signal = std::make_shared<asio::cancellation_signal>();
    asio::steady_timer timer(executor, after);
    timer.async_wait([signal](const asio::error_code& error) {
        // If the operation ends first, the timer is destroyed on return and its handler runs with
        // an error; nothing is emitted then.
        if (!error) signal->emit(asio::cancellation_type::terminal);
    });
    // The operation gets a coroutine of its own with the signal's slot bound to it, so the signal
    // cancels the operation alone and not the caller. Whatever it returns or throws comes back
    // through this co_await.
    co_return co_await asio::co_spawn(
        executor, std::move(operation),
        asio::bind_cancellation_slot(signal->slot(), asio::use_awaitable));
}

// Suspends only the calling coroutine; the context goes on serving the others, which a sleeping
// thread would hold up.
asio::awaitable<void> Pause(std::chrono::milliseconds span) {
    asio::steady_timer timer(co_await asio::this_coro::executor, span);
    co_await timer.async_wait(asio::use_awaitable);
}

// The credentials match the login line of Instance. A failure is thrown on to the caller, so a
// case that logs in without Outcome fails if the login does.
asio::awaitable<void> LogIn(TAsyncClient& client) {
    co_await client.Login("serveradmin", "s3cret");
}

// Whether the client is still connected, and what the next command meets.
asio::awaitable<std::string> StateAfter(TAsyncClient& client) {
    // Read before the command goes out, since the command itself may find the connection broken
    // and close it. A typical result is "closed, next TNetworkError closes".
    std::string state = client.Connected() ? "connected" : "closed";
    co_return state + ", next " + co_await Outcome(client.Execute(TCommand("whoami")));
}

// For the cases about the greeting: with an expectation that begins with "connect:" these steps
// are not reached, because RunCase has already reported the failure.
asio::awaitable<std::string> LoginOutcome(TAsyncClient& client) {
    co_return co_await Outcome(LogIn(client));
}

// The last word is the client's own view after the quit, whether that succeeded or not; only the
// quit's failure is turned into text, not the login's.
asio::awaitable<std::string> QuitOutcome(TAsyncClient& client) {
    co_await LogIn(client);
    std::string outcome = co_await Outcome(client.Quit());
    co_return outcome + (client.Connected() ? " connected" : " closed");
}

asio::awaitable<std::string> ListedAfterLogin(TAsyncClient& client) {
    co_await LogIn(client);
    co_return co_await Listed(client);
}

using Steps = std::function<asio::awaitable<std::string>(TAsyncClient&)>;

// The cases fill this by position, so the order of the fields matters. Those with defaults stand
// last, and a case that sets only a later one passes {} or an equal default for those before it.
struct AsyncCase {
    std::string name;
    std::string rules;  // scenario lines beside the instance's
    Steps steps;
    std::string expected;
    // Empty means that the transcript is not compared, not that no command is expected.
    std::vector<std::string> commands = {};  // the transcript, when it matters
    // Receives the options with RunCase's timeout already set and changes only what the case is
    // about.
    std::function<void(TConnectOptions&)> options = [](TConnectOptions&) {};
    std::string banner = std::string(ts3sim::kStandardBanner);
};

// Connects to the server, runs steps and gives what they report; the connect's failure, if it
// fails. Bounded: a wait without end fails the case.
std::string RunCase(const AsyncCase& c, const ts3sim::QueryServer& server) {
    // One thread runs the context, so client, timers and steps take turns and the cases need no
    // locks.
    asio::io_context io;
    TConnectOptions options;
    // Set before the case's own options, which may override it. It is far below the 20 s bound, so
    // a client timeout shows as its own failure and not as "no end".
    options.Timeout = 1000ms;
    c.options(options);
    auto future = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::string> {
            // Filled inside the try but used after it: only a failed connect gets the "connect: "
            // prefix, while an exception from the steps passes on to the future.
            std::optional<TAsyncClient> client;
            try {
                client.emplace(co_await TAsyncClient::Connect(io.get_executor(), "127.0.0.1",
                                                              server.port(), options));
            } catch (...) {
                co_return "connect: " + Described(std::current_exception());
            }
            co_return co_await c.steps(*client);
        },
        asio::use_future);
    // Returns early once no work is left, so a case takes the whole 20 s only when something
    // hangs.
    io.run_for(20s);
    // Nothing runs the context any more, so get() on an unfinished future would block forever.
    if (future.wait_for(0s) != std::future_status::ready) return "no end";
    // Also rethrows what the steps did not catch, which fails the test.
    return future.get();
}

// The fields are name, rules, steps, expected text, transcript, options and banner. The names
// become test names, so they must be unique and hold only characters that gtest takes. In the
// rules, payloads write a space as \s and line ends as \n and \r, with the backslash doubled for
// C++.
const std::vector<AsyncCase> Cases = {
    {"NoGreetingWithinTheTimeout",
     "",
     LoginOutcome,
     "connect: TTimeoutError closes",
     {},
     [](TConnectOptions&) {},
     ""},
    {"SshServerIsNoServerQuery",
     "",
     LoginOutcome,
     "connect: TNetworkError closes",
     {},
     [](TConnectOptions&) {},
     "SSH-2.0-OpenSSH_9.2\r\n"},
    {"ReplyBehindTheGreetingIsNobodys",
     "",
     LoginOutcome,
     "TNetworkError closes",
     {},
     [](TConnectOptions&) {},
     "TS3\n\rWelcome\n\rerror id=0 msg=ok\n\r"},
    {"ReplyAfterQuitsOwnBreaksTheSession",
     "on quit fault trailing-lines payload=error\\sid=0\\smsg=ok\\n\\r", QuitOutcome,
     "TProtocolError closes closed"},
    {"HalfALineAfterQuitsOwnBreaksTheSession", "on quit fault trailing-lines payload=error\\sid=0",
     QuitOutcome, "TProtocolError closes closed"},
    {"EventAfterQuitsOwnIsNoReply",
     "on quit fault trailing-lines payload=notifyserveredited\\sreasonid=10\\n\\r", QuitOutcome,
     "ok closed"},
    {"LoginUseAndList",
     "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         std::string log = co_await Outcome(LogIn(c));
         log += " " + co_await Outcome(c.Use(1));
         co_return log + " " + co_await Listed(c);
     },
     "ok ok Lobby,Zwei",
     {"login client_login_name=serveradmin client_login_password=s3cret", "use sid=1",
      "serverlist"}},
    {"RefusalsLeaveTheClientUsable", "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         // Four refusals and successes in a row on one connection: a wrong password gives 520, a
         // use before the login 518, an unknown server 1024. The list at the end shows that none
         // of them cost the session.
         std::string log = co_await Outcome(c.Login("serveradmin", "falsch"));
         log += ", " + co_await Outcome(c.Use(1));
         log += ", " + co_await Outcome(LogIn(c));
         log += ", " + co_await Outcome(c.Use(9));
         co_return log + ", " + co_await Listed(c);
     },
     "TTS3Error 520, TTS3Error 518, ok, TTS3Error 1024, Lobby,Zwei"},
    {"RefusalNamesTheMissingPermission",
     "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // The caller sends one command, but the transcript holds a permget after it: the client
         // looks up the name of permission 11 before it reports the refusal.
         co_return co_await Outcome(c.Execute(TCommand("serverstop").Param("sid", 2)));
     },
     "TTS3Error 2568 #11 (b_virtualserver_stop_any)",
     {"login client_login_name=serveradmin client_login_password=s3cret", "serverstop sid=2",
      "permget permid=11"}},
    {"RefusalStandsWhenItsLookupIsCancelled", "on permget fault silence",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // The refusal arrives at once and the permget behind it gets no answer, so the
         // cancellation at 100 ms hits the lookup. The refusal is still what the caller learns,
         // with a question mark on the name, and the connection closes because a reply is still
         // owed.
         auto stop = c.Execute(TCommand("serverstop").Param("sid", 2));
         std::string log = co_await Outcome(CancelledAfter(std::move(stop), 100ms));
         co_return log + " " + co_await StateAfter(c);
     },
     "TTS3Error 2568 #11 (b_virtualserver_stop_any?) closes closed, next TNetworkError closes"},
    {"ClientDestroyedEndsTheWaitOfItsOperation",
     "on whoami fault silence",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // Moved into an optional so that the client can be destroyed while its own operation is
         // waiting.
         std::optional<TAsyncClient> owner(std::move(c));
         // The coroutine reaches owner through this lambda object, which therefore has to live
         // until the coroutine has ended.
         auto destroy = [&]() -> asio::awaitable<std::string> {
             co_await Pause(100ms);
             owner.reset();
             co_return "destroyed";
         };
         const auto start = std::chrono::steady_clock::now();
         // Both sides run at the same time and the line goes on when both are over. Outcome keeps
         // the failed whoami from being thrown, which would make the operator cancel the other
         // side.
         auto [waited, destroyed] =
             co_await (Outcome(owner->Execute(TCommand("whoami"))) && destroy());
         // The timeout of this case is 3000 ms and gives the same failure text. Ending within a
         // second, with the client destroyed at about 100 ms, shows that the destruction ended the
         // wait and not the timeout.
         const bool atOnce = std::chrono::steady_clock::now() - start < 1s;
         co_return waited + (atOnce ? " at once" : " late");
     },
     "TTimeoutError closes unknown at once",
     {},
     [](TConnectOptions& o) { o.Timeout = 3000ms; }},
    {"MovedFromClientHasNoConnection", "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         // The session goes over to the new object, which can log in on it; the old one must
         // answer with an ordinary failure.
         TAsyncClient moved = std::move(c);
         std::string log = co_await Outcome(c.Use(1));
         co_return log + ", " + co_await ListedAfterLogin(moved);
     },
     "TNetworkError closes, Lobby,Zwei"},
    {"FloodIsWaitedOutAndTheLineSentAgain",
     "on use nth=1 flood 1",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         const auto start = std::chrono::steady_clock::now();
         std::string log = co_await Outcome(c.Use(1));
         // The wait is told from an immediate resend by the clock, with some slack below a full
         // second; the second "use sid=1" in the transcript shows that the line went out again.
         co_return log + (std::chrono::steady_clock::now() - start >= 900ms ? " waited" : "");
     },
     "ok waited",
     {"login client_login_name=serveradmin client_login_password=s3cret", "use sid=1", "use sid=1"},
     [](TConnectOptions& o) { o.WaitOnFlood = true; }},
    {"FloodWithoutWaitingIsARefusal", "on use nth=1 flood 1",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // The same flood rule without WaitOnFlood set: the answer comes back as a plain refusal,
         // 524, and the connection stays open.
         co_return co_await Outcome(c.Use(1));
     },
     "TTS3Error 524"},
    {"EventsBehindTheRegistersReplyAreTheNextOnes", "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         co_await c.Use(1);
         co_await c.Execute(TCommand("servernotifyregister").Param("event", "textserver"));
         // The event may arrive together with the reply to the registration; it must be kept for
         // this wait and not be lost with the command that read it.
         co_return co_await EventText(c, 1000ms);
     },
     "notifytextmessage Hallo"},
    {"EventsArriveWithAndBetweenReplies",
     "on whoami fault extra-lines payload=notifytextmessage\\stargetmode=3\\smsg=Mitten\\n\\r",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         co_await c.Use(1);
         co_await c.Execute(TCommand("servernotifyregister").Param("event", "textserver"));
         // An event line comes along with this reply and must not count as part of it. The waits
         // below then give the events in order of arrival, Hallo before Mitten, and the third
         // finds nothing, so each was handed out once.
         std::string log = co_await Outcome(c.Execute(TCommand("whoami")));
         log += ", " + co_await EventText(c, 1000ms);
         log += ", " + co_await EventText(c, 1000ms);
         co_return log + ", " + co_await EventText(c, 50ms);
     },
     "ok, notifytextmessage Hallo, notifytextmessage Mitten, none"},
    {"ReplyNobodyAskedForEndsTheConnection", "on whoami fault duplicate",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         std::string log = co_await Outcome(c.Execute(TCommand("whoami")));
         // Gives the surplus reply time to arrive. The client still counts as connected
         // afterwards; it is the next command that meets the leftover and fails, instead of taking
         // it for its own answer.
         co_await Pause(200ms);
         co_return log + " " + co_await StateAfter(c);
     },
     "ok connected, next TNetworkError closes"},
    {"UnaskedReplyEndsAnEventWait", "on whoami fault duplicate",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         co_await c.Execute(TCommand("whoami"));
         // The surplus reply ends the wait with a failure; without that check the wait would run
         // out and return no event, hiding the broken session.
         co_return co_await Outcome(c.NextEvent(1000ms));
     },
     "TNetworkError closes"},
    {"SilenceTimesOut",
     "on whoami fault silence",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // The line was sent, so the server may have carried it out: hence "unknown". The
         // connection closes as well, or a late reply would be taken for that of the next command.
         std::string log = co_await Outcome(c.Execute(TCommand("whoami")));
         co_return log + " " + co_await StateAfter(c);
     },
     "TTimeoutError closes unknown closed, next TNetworkError closes",
     {},
     [](TConnectOptions& o) { o.Timeout = 300ms; }},
    {"TrickleBreaksTheReplyTimeLimit",
     "on serverlist fault trickle pause=50 count=4",
     ListedAfterLogin,
     "TReplyLimitError closes unknown",
     {},
     [](TConnectOptions& o) { o.ReplyTimeLimit = 300ms; }},
    {"ReplyBeyondItsSizeLimit",
     "",
     ListedAfterLogin,
     "TReplyLimitError closes unknown",
     {},
     [](TConnectOptions& o) { o.MaxReplyBytes = 300; }},
    {"ErrorLineWithoutIdIsNoSuccess", "on whoami error msg=ok",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         co_return co_await Outcome(c.Execute(TCommand("whoami")));
     },
     "TProtocolError closes unknown"},
    {"NameThatCannotStandInALineIsNotSent",
     "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         // The space would split the command word, so the client refuses before it writes
         // anything. The failure has no "closes", the login after it works, and the transcript
         // holds the login alone.
         std::string log = co_await Outcome(c.Execute(TCommand("server list")));
         co_return log + ", " + co_await Outcome(LogIn(c));
     },
     "TCommandError, ok",
     {"login client_login_name=serveradmin client_login_password=s3cret"}},
    {"QuitReadsOnUntilTheClose", "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         std::string log = co_await Outcome(c.Quit());
         co_return log + " " + co_await StateAfter(c);
     },
     "ok closed, next TNetworkError closes"},
    {"CancelledAfterTheSendClosesInDoubt", "on whoami fault silence",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // Cancelled long before the timeout of 1000 ms, yet reported as TTimeoutError and not as
         // "aborted": once the line is out, its effect is in doubt.
         std::string log = co_await Outcome(CancelledAfter(c.Execute(TCommand("whoami")), 100ms));
         co_return log + " " + co_await StateAfter(c);
     },
     "TTimeoutError closes unknown closed, next TNetworkError closes"},
    {"CancelledInsideTheReplyClosesInDoubt", "on serverlist fault trickle pause=40 count=8",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // With pauses of 40 ms the reply is still trickling in at 150 ms, so the cancellation
         // falls in the middle of it. The rest could not be told from a later reply, so the
         // connection has to close.
         std::string log =
             co_await Outcome(CancelledAfter(c.Execute(TCommand("serverlist")), 150ms));
         co_return log + " " + co_await StateAfter(c);
     },
     "TTimeoutError closes unknown closed, next TNetworkError closes"},
    {"CancelledBeforeTheSendLeavesTheClientAsItWas",
     "on whoami fault delay pause=300",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         // The whoami holds the connection for 300 ms while version waits its turn and is
         // cancelled after 50 ms. Nothing of it was sent, so it reads "aborted", is missing from
         // the transcript, and leaves the whoami and the list after it untouched.
         auto [first, second] =
             co_await (Outcome(c.Execute(TCommand("whoami"))) &&
                       Outcome(CancelledAfter(c.Execute(TCommand("version")), 50ms)));
         co_return first + ", " + second + ", " + co_await Listed(c);
     },
     "ok, aborted, Lobby,Zwei",
     {"login client_login_name=serveradmin client_login_password=s3cret", "whoami", "serverlist"}},
    {"RacedByATimerTheLoserLeavesNoReplyBehind", "on whoami fault silence",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
         // The operator cancels the loser and waits for it to end before it returns, so the client
         // is no longer busy when its state is read below. Index 1 is the right-hand side, the
         // timer.
         const auto winner =
             co_await (c.Execute(TCommand("whoami")) || timer.async_wait(asio::use_awaitable));
         const std::string log = winner.index() == 1 ? "timer" : "reply";
         co_return log + " " + co_await StateAfter(c);
     },
     "timer closed, next TNetworkError closes"},
    {"EventWaitCancelledReturnsNothing", "",
     [](TAsyncClient& c) -> asio::awaitable<std::string> {
         co_await LogIn(c);
         std::string log = co_await EventText(c, 0ms);
         // A cancelled event wait returns an empty result and throws nothing, and as no reply is
         // owed the connection stays usable. No Outcome here: an exception would fail the case.
         const auto event = co_await CancelledAfter(c.NextEvent(5000ms), 50ms);
         log += event ? " event" : " none";
         co_return log + ", " + co_await Listed(c);
     },
     "none none, Lobby,Zwei"},
};

// gtest finds this through the namespace of AsyncCase and prints the name; without it a failure
// would show the bytes of the struct.
void PrintTo(const AsyncCase& c, std::ostream* out) {
    *out << c.name;
}

class AsyncScenario : public testing::TestWithParam<AsyncCase> {};

TEST_P(AsyncScenario, GivesWhatTheBlockingClientGives) {
    const AsyncCase& c = GetParam();
    // The simulator and the server are made anew for each case, so logins and counted rules such
    // as nth=1 do not carry over.
    auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(Instance + c.rules));
    ts3sim::ServerOptions options;
    options.banner = c.banner;
    ts3sim::QueryServer server(simulator, options);
    EXPECT_EQ(RunCase(c, server), c.expected);
    if (!c.commands.empty()) {
        EXPECT_EQ(server.commands(), c.commands);
    }
}

// Names the tests after their cases instead of by index, so that a filter keeps working when a
// case is inserted.
INSTANTIATE_TEST_SUITE_P(Cases, AsyncScenario, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<AsyncCase>& info) {
                             return info.param.name;
                         });

// A reply many reads long, all of it in the socket's buffer before the client reads on: the
// reader must take it to its end without a new signal from the socket.
TEST(AsyncReply, ManyReadsLongArrivesWhole) {
    // Each record takes 49 fixed bytes, one to five digits and, but for the first, a "|":
    // 3,288,889 bytes in all.
    constexpr int Records = 60000;
    std::string line;
    for (int i = 0; i < Records; ++i)
        line += (i ? "|" : "") + std::string("id=") + std::to_string(i) +
                " name=" + std::string(40, 'x');
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    script->then(ts3sim::Reply::data(line));
    ts3sim::QueryServer server(script);
    asio::io_context io;
    // Stays 0 if the coroutine throws, because asio::detached drops the exception; the comparison
    // below then reports it.
    size_t received = 0;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            TConnectOptions options;
            options.Timeout = 3000ms;
            TAsyncClient client = co_await TAsyncClient::Connect(io.get_executor(), "127.0.0.1",
                                                                 server.port(), options);
            co_await Pause(300ms);  // the whole reply waits in the socket meanwhile
            received = (co_await client.Execute(TCommand("serverlist"))).size();
        },
        asio::detached);
    const auto start = std::chrono::steady_clock::now();
    io.run_for(10s);
    EXPECT_EQ(received, static_cast<size_t>(Records));
    // Kept below the client's timeout of 3000 ms, so a reader that stalls until then fails here
    // too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

// Each coroutine's command is echoed with its number, some of the answers slowed down: a reply
// handed to the wrong operation shows as a wrong number.
TEST(AsyncConcurrency, OperationsFromSeveralCoroutinesGoOutInStartOrderEachWithItsReply) {
    constexpr int Callers = 16;
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    // The answer depends on the line alone and not on a fixed sequence, so a swapped reply carries
    // the wrong number.
    script->respondWith([](const std::string& line) -> std::optional<ts3sim::Reply> {
        if (line == "quit") {
            ts3sim::Reply bye = ts3sim::Reply::ok();
            bye.closeAfter = true;
            return bye;
        }
        if (!line.starts_with("echo n=")) return ts3sim::Reply::ok();
        // "echo n=" is seven characters long: "echo n=12" gives 12.
        const int n = std::stoi(line.substr(7));
        ts3sim::Reply reply = ts3sim::Reply::data("n=" + std::to_string(n));
        // Delays 0, 3, 6, 9, 12 and 15; the next line sends 1, 5, 9 and 13 byte by byte. Quick and
        // slow answers thus alternate, and 9 meets both conditions.
        if (n % 3 == 0) reply = ts3sim::withFault(reply, {ts3sim::FaultKind::Delay, "", 20ms});
        if (n % 4 == 1) reply = ts3sim::withFault(reply, {ts3sim::FaultKind::SingleBytes, "", 1ms});
        return reply;
    });
    ts3sim::QueryServer server(script);
    asio::io_context io;
    // One slot for each caller. A single thread runs this context, so neither the slots nor the
    // counter need a lock.
    std::vector<std::string> seen(Callers);
    std::string eventWait;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            TAsyncClient client =
                co_await TAsyncClient::Connect(io.get_executor(), "127.0.0.1", server.port());
            co_await client.Execute(TCommand("servernotifyregister").Param("event", "server"));
            // An event wait in progress the whole time: no command waits for it.
            auto waiting =
                asio::co_spawn(io, CancelledAfter(client.NextEvent(10s), 1s), asio::use_awaitable);
            int finished = 0;
            // The coroutines reach the client and the counter through this lambda, so it and the
            // frame around it must last until they have finished; the loop below waits for that.
            auto one = [&](int n) -> asio::awaitable<void> {
                const auto records = co_await client.Execute(TCommand("echo").Param("n", n));
                seen[n] = records.at(0).Get("n").value_or("-");
                // Not reached when the command fails; the 5 s limit below then ends the wait, and
                // the empty slot shows which caller it was.
                ++finished;
            };
            const auto started = std::chrono::steady_clock::now();
            for (int n = 0; n < Callers; ++n) asio::co_spawn(io, one(n), asio::detached);
            while (finished < Callers && std::chrono::steady_clock::now() - started < 5s)
                co_await Pause(5ms);
            eventWait = std::chrono::steady_clock::now() - started < 800ms ? "beside" : "delayed";
            co_await std::move(waiting);
            co_await client.Quit();
        },
        asio::detached);
    io.run_for(20s);
    for (int n = 0; n < Callers; ++n) EXPECT_EQ(seen[n], std::to_string(n)) << "caller " << n;
    EXPECT_EQ(eventWait, "beside");
    // The whole transcript is compared: the commands must go out in the order in which their
    // coroutines were started, with nothing else between them.
    std::vector<std::string> expected{"servernotifyregister event=server"};
    for (int n = 0; n < Callers; ++n) expected.push_back("echo n=" + std::to_string(n));
    expected.push_back("quit");
    EXPECT_EQ(server.commands(), expected);
}

TEST(AsyncConcurrency, ManyClientsShareOneContextRunBySeveralThreads) {
    constexpr int Clients = 48;
    constexpr int Threads = 4;
    ts3sim::QueryServer server(
        std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(Instance)));
    asio::io_context io;
    // Atomic because the coroutines finish on different threads.
    std::atomic<int> done{0};
    // Sized before the threads start, and each coroutine writes only its own element, so no lock
    // is needed.
    std::vector<std::string> failures(Clients);
    for (int i = 0; i < Clients; ++i) {
        asio::co_spawn(
            io,
            [&, i]() -> asio::awaitable<void> {
                // Caught here because asio::detached would drop the exception and leave only a
                // count that is too low, without a reason.
                try {
                    TAsyncClient client = co_await TAsyncClient::Connect(
                        io.get_executor(), "127.0.0.1", server.port());
                    co_await LogIn(client);
                    if (Names(co_await client.Execute(TCommand("serverlist"))) != "Lobby,Zwei")
                        failures[i] = "list";
                    for (int round = 0; round < 20; ++round) {
                        const auto who = co_await client.Execute(TCommand("whoami"));
                        if (who.at(0).GetInt64("client_id") != 1) failures[i] = "whoami";
                    }
                    co_await client.Quit();
                    // Counts clients that got through their quit, even if a check above noted a
                    // wrong answer; that is why the failures are compared as well.
                    ++done;
                } catch (...) {
                    failures[i] = Described(std::current_exception());
                }
            },
            asio::detached);
    }
    std::vector<std::thread> runners;
    // The coroutines are spawned before any thread runs: run_for returns as soon as the context
    // has no work, so runners started earlier could leave at once.
    for (int t = 0; t < Threads; ++t) runners.emplace_back([&] { io.run_for(30s); });
    for (std::thread& runner : runners) runner.join();
    EXPECT_EQ(done.load(), Clients);
    for (int i = 0; i < Clients; ++i) EXPECT_EQ(failures[i], "") << "client " << i;
    EXPECT_TRUE(server.waitForConnectionsEnded(Clients, 5s));
}

// The keepalive sends while the client idles, and never into an exchange in flight: the slow
// list keeps its own reply.
TEST(AsyncKeepalive, SendsWhileIdleAndNeverWhileAReplyIsOwed) {
    // The delay of 300 ms is five times the keepalive period of 60 ms, so the keepalive comes due
    // several times while the list is still owed.
    auto simulator = std::make_shared<ts3sim::Simulator>(
        ts3sim::parseScenario(Instance + "on serverlist fault delay pause=300\n"));
    ts3sim::QueryServer server(simulator);
    asio::io_context io;
    std::string log;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            TAsyncClient client =
                co_await TAsyncClient::Connect(io.get_executor(), "127.0.0.1", server.port());
            co_await LogIn(client);
            client.SetKeepalive(60ms);
            log = co_await Listed(client);
            // No event is expected; the wait only gives the client 250 ms of idling, room for
            // about four keepalives. The check below asks for two, which leaves slack on a slow
            // machine.
            co_await client.NextEvent(250ms);
            log += client.Connected() ? " connected" : " closed";
            // Switched off first, so that no keepalive comes near the quit, which has to be the
            // last command.
            client.SetKeepalive(0ms);
            co_await client.Quit();
        },
        asio::detached);
    io.run_for(10s);
    EXPECT_EQ(log, "Lobby,Zwei connected");
    const std::vector<std::string> commands = server.commands();
    // An ASSERT and not an EXPECT, because the next line indexes the transcript and must not run
    // on a shorter one.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[1], "serverlist");
    // The test sends no whoami itself, so each one counted comes from the keepalive.
    EXPECT_GE(std::count(commands.begin(), commands.end(), "whoami"), 2);
    EXPECT_EQ(commands.back(), "quit");
}

}  // namespace
