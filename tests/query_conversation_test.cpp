// The conversation without a socket: fed bytes and told the time, it says what to write, where
// to read and how long to wait, and hands back replies, events and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "query/core/Conversation.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

using Kind = Failure::Kind;
using TimePoint = Conversation::TimePoint;

const TimePoint T0 = TimePoint() + 1000s;
const std::string Greeting = "TS3\n\rWelcome to the TeamSpeak 3 ServerQuery interface.\n\r";
const std::string Ok = "error id=0 msg=ok\n\r";

// Hands bytes over as reads would, in pieces of at most size, into the room it gives.
void Arrive(Conversation& conversation, std::string_view bytes, size_t size = 1 << 20) {
    while (!bytes.empty()) {
        const std::span<char> room = conversation.Room();
        const size_t count = std::min({room.size(), size, bytes.size()});
        std::copy_n(bytes.data(), count, room.data());
        conversation.Received(count);
        bytes.remove_prefix(count);
    }
}

struct Read {
    std::vector<std::string> replies;  // their data lines
    std::vector<std::string> bytes;    // theirs, whole
    std::vector<std::string> events;   // their names
    std::string unread;                // of bytes, when nothing waited before them
};

// Hands bytes over in pieces of size as a socket does, each reply taken as soon as it is
// complete, and the next one read (straight into its memory where nothing waits before it).
Read ReadInPieces(Conversation& conversation, std::string_view bytes, size_t size) {
    Read read;
    size_t taken = 0;
    conversation.SetTakenSink([&taken](std::string_view part) { taken += part.size(); });
    const std::string_view handed = bytes;
    conversation.BeginReply(T0);
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, size);
        bytes.remove_prefix(piece.size());
        Arrive(conversation, piece);
        while (const std::shared_ptr<Reply> reply = conversation.TakeReply()) {
            read.replies.emplace_back(reply->DataLine());
            read.bytes.emplace_back(reply->Bytes());
            conversation.BeginReply(T0);
        }
    }
    for (const TEvent& event : conversation.TakeEvents()) read.events.push_back(event.Name);
    read.unread = handed.substr(std::min(taken, handed.size()));
    conversation.SetTakenSink(nullptr);
    return read;
}

// A conversation past its greeting, and its log.
struct Greeted {
    explicit Greeted(Conversation::Limits limits = {}) : conversation(limits, T0) {
        conversation.SetTakenSink([this](std::string_view bytes) { log += bytes; });
        conversation.AwaitGreeting(T0, 10s);
        Arrive(conversation, Greeting);
        EXPECT_TRUE(conversation.Greeted());
    }
    // The line sent, its reply arrived in pieces of size and taken.
    std::shared_ptr<Reply> Exchange(std::string_view line, std::string_view reply,
                                    size_t size = 1 << 20) {
        EXPECT_TRUE(conversation.EndLookBeforeSend());
        conversation.Send(line, line.substr(0, line.find(' ')), true);
        conversation.BeginReply(T0);
        Arrive(conversation, reply, size);
        return conversation.TakeReply();
    }
    Conversation conversation;
    std::string log;
};

TEST(Conversation, TheFirstLineIsJudgedOnceItEndsOrIsTooLongOrTheWaitEnds) {
    struct Case {
        std::string received;
        bool ended;  // the wait for more ended, closed by the peer
        bool greeted;
        Kind failure;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"TS3\n\r", false, true, Kind::None, ""},
        {"TS3\r\n", false, true, Kind::None, ""},
        {"TS3", false, false, Kind::None, ""},
        {"TS3\r", true, false, Kind::Ended, ""},
        {"TS", true, false, Kind::Ended, ""},
        {"TS3\r\r", true, false, Kind::GreetingRefused, "TS3\r\r"},
        {"", true, false, Kind::Ended, ""},
        {"TS4\n\r", false, false, Kind::GreetingRefused, "TS4"},
        {"SSH-2.0-x\r\n", false, false, Kind::GreetingRefused, "SSH-2.0-x"},
        {"HTTP/1.1", true, false, Kind::GreetingRefused, "HTTP/1.1"},
        {std::string(256, 'x'), false, false, Kind::GreetingRefused, std::string(256, 'x')},
        {std::string(255, 'x'), false, false, Kind::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Conversation conversation({}, T0);
        conversation.AwaitGreeting(T0, 5s);
        EXPECT_EQ(conversation.Deadline(T0), T0 + 5s);
        Arrive(conversation, c.received, 1);
        if (c.ended) conversation.Ended(StreamEnd::Closed, T0 + 1s);
        EXPECT_EQ(conversation.Greeted(), c.greeted);
        EXPECT_EQ(conversation.Failure().What, c.failure);
        EXPECT_EQ(conversation.Failure().Line, c.line);
        if (c.failure == Kind::Ended) {
            EXPECT_EQ(conversation.Failure().Cause, StreamEnd::Closed);
            EXPECT_EQ(conversation.Failure().Time, 5s);
        }
    }
}

// The greeting and its welcome lines are no reply's data; they are read with the first reply.
TEST(Conversation, TheGreetingStaysForTheFirstReplyAndIsNoData) {
    Greeted g;
    const auto reply = g.Exchange("version", "version=3\n\r" + Ok, 3);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->DataLine(), "version=3");
    EXPECT_EQ(g.log, Greeting + "version=3\n\r" + Ok);
}

TEST(Conversation, SaysWhatToWrite) {
    struct Case {
        std::string line;
        bool lineEnd;
        std::string bytes;
        size_t owed;
        bool open;
    };
    const std::vector<Case> cases = {
        {"version", true, "version\n\r", 1, false},
        {"clientlist -uid", false, "clientlist -uid", 0, true},
        {"", true, "\n\r", 1, false},
    };
    for (const Case& c : cases) {
        Greeted g;
        EXPECT_EQ(g.conversation.Send(c.line, "w", c.lineEnd), c.bytes);
        g.conversation.Written(T0 + 3s);
        EXPECT_EQ(g.conversation.RepliesOwed(), c.owed);
        EXPECT_EQ(g.conversation.LineOpen(), c.open);
        EXPECT_EQ(g.conversation.LastSent(), T0 + 3s);
    }
}

// Bytes that no command is owed, waiting before a line goes out, are a reply ahead: every later
// command would read the reply of the one before it. Events and a line that may still become
// one are no such bytes. Before the first reply the greeting waits: a reply behind it tells once
// its error line has begun, since the next line end completes it whatever the command's reply.
TEST(Conversation, UnaskedBytesBeforeASendAreAFailure) {
    struct Case {
        std::string arrived;
        bool firstReplyTaken;
        bool maySend;
    };
    const std::vector<Case> cases = {
        {"", true, true},
        {Ok, true, false},
        {"e", true, false},
        {"notifytextmessage msg=hi\n\r", true, true},
        {"notifytext", true, true},
        {"notifytextmessage msg=hi\n\rerror", true, false},
        {"", false, true},
        {Ok, false, false},
        {"error id=0", false, false},
        {"err", false, true},
        {"notifytextmessage msg=hi\n\r", false, true},
        {"notifytextmessage msg=hi\n\rerror", false, false},
    };
    // The bytes were taken in by an earlier read, or are still in the socket: the driver reads
    // them only while the look asks it to read on.
    for (const bool inSocket : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arrived + (inSocket ? " (in the socket)" : " (taken in)"));
            Greeted g;
            if (c.firstReplyTaken) {
                ASSERT_TRUE(g.Exchange("version", Ok));
            }
            g.conversation.LookBeforeSend(T0);
            std::string_view socket = c.arrived;
            if (!inSocket) {
                Arrive(g.conversation, socket);
                socket = {};
            }
            g.conversation.BeginLook();
            for (;;) {
                const Conversation::Intake intake = g.conversation.TakeEventLines(false);
                if (intake == Conversation::Intake::Stop) break;
                if (intake == Conversation::Intake::ReadOn) {
                    if (socket.empty()) break;
                    Arrive(g.conversation, socket);
                    socket = {};
                }
            }
            EXPECT_EQ(g.conversation.EndLookBeforeSend(), c.maySend);
            EXPECT_EQ(g.conversation.Failure().What, c.maySend ? Kind::None : Kind::UnaskedReply);
        }
    }
}

// A big reply is received into its own memory; what follows its end stays for the next one.
TEST(Conversation, ABigReplyIsReadInPlaceAndTheRestStays) {
    Greeted g;
    ASSERT_TRUE(g.Exchange("version", Ok));
    const std::string big = "c=" + std::string(200 * 1024, 'y') + "\n\r" + Ok;
    g.conversation.Send("clientlist", "clientlist", true);
    g.conversation.Send("version", "version", true);
    g.conversation.BeginReply(T0);
    // Each read's room, and where its bytes stand in the stream.
    std::vector<std::pair<const char*, size_t>> rooms;
    const std::string stream = big + "version=3\n\r" + Ok;
    for (size_t at = 0; at < stream.size();) {
        const std::span<char> room = g.conversation.Room();
        const size_t count = std::min({room.size(), size_t(64 * 1024), stream.size() - at});
        std::copy_n(stream.data() + at, count, room.data());
        g.conversation.Received(count);
        rooms.emplace_back(room.data(), at);
        at += count;
    }
    const auto reply = g.conversation.TakeReply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->Bytes() == big);
    // The read that ended the reply went into its memory, where it stands now (earlier ones
    // too, but the block may have moved as it grew).
    const auto last = std::find_if(rooms.rbegin(), rooms.rend(),
                                   [&](const auto& room) { return room.second < big.size(); });
    ASSERT_NE(last, rooms.rend());
    EXPECT_EQ(last->first, reply->Bytes().data() + last->second);
    g.conversation.BeginReply(T0);
    const auto next = g.conversation.TakeReply();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->DataLine(), "version=3");
}

// The next wait lasts the read timeout, and no longer than the reply's time limit allows.
TEST(Conversation, TheDeadlineIsTheSoonerOfTheReadTimeoutAndTheReplyLimit) {
    struct Case {
        std::chrono::milliseconds readTimeout, replyLimit;
        std::chrono::milliseconds sinceSent;
        TimePoint deadline;
    };
    const std::vector<Case> cases = {
        {0ms, 0ms, 0ms, TimePoint::max()},
        {2000ms, 0ms, 500ms, T0 + 2500ms},
        {0ms, 3000ms, 500ms, T0 + 3000ms},
        {2000ms, 3000ms, 500ms, T0 + 2500ms},
        {2000ms, 3000ms, 1500ms, T0 + 3000ms},
        // Too long to count on the clock: no bound, never one that has passed.
        {0ms, std::chrono::milliseconds::max(), 500ms, TimePoint::max()},
        {2000ms, std::chrono::milliseconds::max(), 500ms, T0 + 2500ms},
        {std::chrono::milliseconds::max(), 3000ms, 500ms, T0 + 3000ms},
    };
    for (const Case& c : cases) {
        Greeted g({.ReplyTimeLimit = c.replyLimit});
        g.conversation.SetReadTimeout(c.readTimeout);
        g.conversation.Send("version", "version", true);
        g.conversation.BeginReply(T0);
        EXPECT_EQ(g.conversation.Deadline(T0 + c.sinceSent), c.deadline);
        EXPECT_FALSE(g.conversation.OutOfTime(T0 + c.sinceSent));
    }
    Conversation greeting({}, T0);
    greeting.AwaitGreeting(T0, std::chrono::milliseconds::max());
    EXPECT_EQ(greeting.Deadline(T0), TimePoint::max());
    EXPECT_FALSE(greeting.OutOfTime(T0 + 1s));
}

// A look before a send that bytes keep feeding ends at the sooner of the reply's time limit and
// the read timeout, each with its own failure; with neither it has no end.
TEST(Conversation, TheLookBeforeASendEndsAtTheSoonerOfTheReadTimeoutAndTheReplyLimit) {
    struct LookCase {
        std::chrono::milliseconds readTimeout, replyLimit;
        std::chrono::milliseconds sinceLook;
        Kind failure;  // None: still within its bounds
        std::chrono::milliseconds time;
    };
    const std::vector<LookCase> cases = {
        {0ms, 0ms, 1h, Kind::None, 0ms},
        {300ms, 0ms, 299ms, Kind::None, 0ms},
        {300ms, 0ms, 300ms, Kind::Ended, 300ms},
        {300ms, 5000ms, 400ms, Kind::Ended, 300ms},
        {5000ms, 300ms, 400ms, Kind::TooSlow, 300ms},
        {0ms, 300ms, 400ms, Kind::TooSlow, 300ms},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.readTimeout.count()) + " ms, limit " +
                     std::to_string(c.replyLimit.count()) + " ms");
        Greeted g({.ReplyTimeLimit = c.replyLimit});
        g.conversation.SetReadTimeout(c.readTimeout);
        ASSERT_TRUE(g.Exchange("version", Ok));
        g.conversation.LookBeforeSend(T0);
        Arrive(g.conversation, "notifyx a=1\n\r");
        g.conversation.BeginLook();
        EXPECT_EQ(g.conversation.TakeEventLines(false), Conversation::Intake::ReadOn);
        EXPECT_EQ(g.conversation.OutOfTime(T0 + c.sinceLook), c.failure != Kind::None);
        EXPECT_EQ(g.conversation.Failure().What, c.failure);
        EXPECT_EQ(g.conversation.Failure().Time, c.time);
        if (c.failure == Kind::Ended) {
            EXPECT_EQ(g.conversation.Failure().Cause, StreamEnd::TimedOut);
        }
    }
}

// A broken limit, a wait that ended, an error line without an id: the failure is a value with
// its arguments, and it stays: nothing that arrives later makes a reply of it.
TEST(Conversation, AFailureIsAValueThatStays) {
    struct Case {
        Conversation::Limits limits;
        std::string arrived;
        bool waitEnds;
        Failure expected;
    };
    const auto failure = [](Kind what, int64_t limit, std::chrono::milliseconds time,
                            std::string line) {
        Failure f;
        f.What = what;
        f.Limit = limit;
        f.Time = time;
        f.Line = std::move(line);
        return f;
    };
    const std::vector<Case> cases = {
        {{.MaxReplyBytes = 10},
         "a=" + std::string(20, 'a') + "\n\r" + Ok,
         false,
         failure(Kind::TooLarge, 10, 0ms, "")},
        {{.MaxReplyBytes = 10},
         "notifyx " + std::string(20, 'a'),
         false,
         failure(Kind::TooLarge, 10, 0ms, "")},
        {{.ReplyTimeLimit = 300ms}, "a=1", true, failure(Kind::TooSlow, 0, 300ms, "")},
        {{}, "a=1", true, failure(Kind::Ended, 0, 2000ms, "")},
        {{},
         "error id=x msg=ok\n\r",
         false,
         failure(Kind::ErrorLineWithoutId, 0, 0ms, "error id=x msg=ok")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrived);
        Greeted g(c.limits);
        g.conversation.SetReadTimeout(2s);
        const auto reply = g.Exchange("version", c.arrived, 5);
        if (c.waitEnds) g.conversation.Ended(StreamEnd::TimedOut, T0 + 1s);
        const Failure& f = g.conversation.Failure();
        EXPECT_EQ(f.What, c.expected.What);
        EXPECT_EQ(f.Limit, c.expected.Limit);
        EXPECT_EQ(f.Time, c.expected.Time);
        EXPECT_EQ(f.Line, c.expected.Line);
        g.conversation.BeginReply(T0);
        Arrive(g.conversation, Ok);
        EXPECT_FALSE(g.conversation.TakeReply());
        EXPECT_EQ(g.conversation.Failure().What, c.expected.What);
    }
}

TEST(Conversation, TooManyEventsIsAFailureWithTheEventsBeforeItKept) {
    Greeted g({.MaxQueuedEvents = 2});
    ASSERT_TRUE(g.Exchange("servernotifyregister event=server", Ok));
    Arrive(g.conversation, "notifya\n\rnotifyb\n\rnotifyc\n\r");
    g.conversation.BeginLook();
    EXPECT_EQ(g.conversation.TakeEventLines(false), Conversation::Intake::Stop);
    EXPECT_EQ(g.conversation.Failure().What, Kind::TooManyEvents);
    EXPECT_EQ(g.conversation.Failure().Limit, 2);
    EXPECT_EQ(g.conversation.TakeEvents().size(), 3u);
}

// After the reply to "quit" only events may come before the peer closes: anything else is a
// reply the client never read, and is taken for the log.
TEST(Conversation, AfterQuitOnlyEventsMayCome) {
    struct Case {
        std::string arrived;
        bool onlyEvents;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"notifyclientleftview clid=1\n\r", true},
        {"notifyclientleftview clid=1\n\r" + Ok, false},
        {Ok, false},
    };
    for (const Case& c : cases) {
        Greeted g;
        g.conversation.SetReadTimeout(0ms);
        ASSERT_TRUE(g.Exchange("quit", Ok));
        g.log.clear();
        g.conversation.BeginClose(T0);
        EXPECT_EQ(g.conversation.Deadline(T0), T0 + 5s);
        EXPECT_FALSE(g.conversation.CloseWaitOver(T0 + 4999ms));
        EXPECT_TRUE(g.conversation.CloseWaitOver(T0 + 5s));
        Arrive(g.conversation, c.arrived);
        EXPECT_EQ(g.conversation.OnlyEventsBeforeClose(), c.onlyEvents);
        EXPECT_EQ(g.log, c.arrived);
    }
}

// An event line is one wherever it starts a line: between replies, before a reply's data,
// between its lines, in a read received straight into a big reply; never a reply's line, however
// the bytes are cut. Once events were asked for they are queued, before that dropped.
TEST(Conversation, EventsAreTakenOutOfRepliesWhereverThePiecesEnd) {
    const std::string big = "c=" + std::string(100 * 1024, 'x') + "\n\r";
    const std::string stream = "notifyA x=1\n\r" + std::string("a=1\n\rnotifyB\n\rb=2\n\r") + Ok +
                               Ok + big + "notifyC\n\r" + Ok + "notifyD\n\r" + "notify";
    const std::vector<std::string> replies = {"a=1\n\rb=2\n\r" + Ok, Ok, big + Ok};
    for (const bool registered : {true, false}) {
        for (const size_t size : {size_t{1}, size_t{2}, size_t{5}, size_t{13}, size_t{64},
                                  size_t{64 * 1024 + 3}, stream.size()}) {
            SCOPED_TRACE(std::to_string(size) + (registered ? " registered" : " unregistered"));
            Conversation conversation({}, T0);
            const std::string_view word = registered ? "servernotifyregister" : "version";
            conversation.Send(word, word, true);
            const Read read = ReadInPieces(conversation, stream, size);
            EXPECT_TRUE(read.bytes == replies);
            const std::vector<std::string> queued = {"notifyA", "notifyB", "notifyC", "notifyD"};
            EXPECT_EQ(read.events, registered ? queued : std::vector<std::string>{});
            EXPECT_EQ(read.unread, "notify");  // may still become an event: waits for its end
        }
    }
}

// Received straight into the reply's memory, a reply still ends where its error line ends: what
// follows in the same read is the next reply's, however the reads are cut and however big the
// reply grows.
TEST(Conversation, ARepliesBytesReceivedInPlaceEndWhereItEnds) {
    const std::string big(300 * 1024, 'x');
    const std::string stream = "a=1\n\r" + Ok + Ok + "b=" + big + "\n\r" + Ok + "junk";
    for (const size_t size : {size_t{1}, size_t{7}, size_t{64 * 1024 + 3}, stream.size()}) {
        SCOPED_TRACE(size);
        Conversation conversation({}, T0);
        const Read read = ReadInPieces(conversation, stream, size);
        EXPECT_TRUE(read.replies == (std::vector<std::string>{"a=1", "", "b=" + big}));
        // The start of a next reply.
        EXPECT_EQ(read.unread + conversation.TakePartial(), "junk");
    }
}

// A long stream of events taken one by one while more arrive: each comes out once, in order,
// whatever the queue does with the lines already taken.
TEST(Conversation, EventsComeOutInOrderThroughALongStream) {
    Conversation conversation({}, T0);
    size_t arrived = 0, takenIn = 0;
    conversation.SetTakenSink([&takenIn](std::string_view part) { takenIn += part.size(); });
    conversation.Send("servernotifyregister", "servernotifyregister", false);
    int taken = 0;
    const auto takeOne = [&] {
        const std::optional<TEvent> event = conversation.TakeEvent();
        ASSERT_TRUE(event);
        ASSERT_EQ(event->Records.size(), 1u);
        EXPECT_EQ(event->Records[0].Get("n"), std::to_string(taken++));
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "notifyE n=" + std::to_string(i) + "\n\r";
        Arrive(conversation, line);
        arrived += line.size();
        conversation.BeginLook();
        conversation.TakeEventLines(false);
        ASSERT_EQ(takenIn, arrived);
        if (i % 3 == 0) takeOne();
    }
    while (conversation.HasEvents()) takeOne();
    EXPECT_EQ(taken, 20000);
}

// Before the first command every look asks whether a reply stands behind the greeting: the
// bytes looked at before are not looked at again, so that a greeting's lines that trickle in a
// byte at a time, up to the most that is looked at, cost time in their length, not its square.
TEST(Conversation, WhatArrivesBeforeTheFirstCommandIsLookedAtOnce) {
    struct TrickleCase {
        std::string name;
        std::string arrived;  // after the greeting's first line
        bool maySend;
    };
    const std::string lines = [] {
        std::string text;
        while (text.size() < 60 * 1024) text += "Welcome line\n\r";
        return text;
    }();
    const std::vector<TrickleCase> cases = {
        {"welcome lines", lines, true},
        {"one long line", std::string(60 * 1024, 'w'), true},
        {"a reply behind them", lines + "error id=0", false},
    };
    for (const TrickleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Conversation conversation({}, T0);
        conversation.AwaitGreeting(T0, 10s);
        Arrive(conversation, "TS3\n\r");
        ASSERT_TRUE(conversation.Greeted());
        const auto start = std::chrono::steady_clock::now();
        for (const char byte : c.arrived) {
            Arrive(conversation, std::string_view(&byte, 1));
            conversation.BeginLook();
            if (conversation.TakeEventLines(false) != Conversation::Intake::ReadOn) break;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(conversation.EndLookBeforeSend(), c.maySend);
    }
}

// What arrived before the first command, and "TS3" with its welcome lines, is the greeting:
// never the data of the first reply, even when part of it arrives after the command went out.
TEST(Conversation, TheGreetingIsNoReplyData) {
    struct GreetingCase {
        std::string before;  // arrived before the first command
        std::string after;   // arrived after it
        std::string dataLine;
    };
    const std::vector<GreetingCase> cases = {
        {"TS3\n\rWelcome\n\r", Ok, ""},
        {"TS3\n\r", "Welcome to it\n\r" + Ok, ""},
        {"TS3\n\rWelcome\n\r", "a=1\n\r" + Ok, "a=1"},
        {"anything\n\r", Ok, ""},
        {"", "a=1\n\r" + Ok, "a=1"},
        // An event among the greeting's lines is no line of the first reply.
        {"TS3\n\rnotifyX\n\rWelcome\n\r", "a=1\n\r" + Ok, "a=1"},
    };
    for (const GreetingCase& c : cases) {
        SCOPED_TRACE(c.before + c.after);
        Conversation conversation({}, T0);
        Arrive(conversation, c.before);
        conversation.Send("version", "version", true);
        EXPECT_EQ(ReadInPieces(conversation, c.after, 3).replies,
                  std::vector<std::string>{c.dataLine});
        conversation.Send("version", "version", true);  // the second reply has no greeting
        EXPECT_EQ(ReadInPieces(conversation, "TS3\n\r" + Ok, 3).replies,
                  std::vector<std::string>{"TS3"});
    }
}

// A bound broken stays broken: the conversation takes nothing more, and hands back nothing.
TEST(Conversation, ABrokenLimitStays) {
    struct LimitCase {
        std::string name;
        Conversation::Limits limits;
        std::string stream;
        Kind failure;
        // Before events were asked for: their lines are dropped, but may be no longer.
        Kind unregistered;
    };
    const std::vector<LimitCase> cases = {
        {"reply too large",
         {.MaxReplyBytes = 20},
         "a=" + std::string(30, 'x') + "\n\r" + Ok,
         Kind::TooLarge,
         Kind::TooLarge},
        {"event line without end",
         {.MaxReplyBytes = 20},
         "notify" + std::string(30, 'x'),
         Kind::TooLarge,
         Kind::TooLarge},
        {"event line past the limit",
         {.MaxReplyBytes = 20},
         "notify" + std::string(30, 'x') + "\n\r",
         Kind::TooLarge,
         Kind::TooLarge},
        {"too many events",
         {.MaxQueuedEvents = 2},
         "notifyA\n\rnotifyB\n\rnotifyC\n\r" + Ok,
         Kind::TooManyEvents,
         Kind::None},
    };
    for (const LimitCase& c : cases) {
        for (const bool registered : {true, false}) {
            for (const size_t piece : {size_t{4}, c.stream.size()}) {  // however the bytes arrive
                SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece) +
                             (registered ? ", registered" : ", unregistered"));
                Conversation conversation(c.limits, T0);
                const std::string_view word = registered ? "servernotifyregister" : "version";
                conversation.Send(word, word, true);
                ReadInPieces(conversation, c.stream, piece);
                const Kind failure = registered ? c.failure : c.unregistered;
                EXPECT_EQ(conversation.Failure().What, failure);
                if (failure == Kind::None) {
                    EXPECT_FALSE(conversation.HasEvents());
                    continue;
                }
                Arrive(conversation, Ok);
                EXPECT_FALSE(conversation.TakeReply());
            }
        }
    }
    Conversation slow({.ReplyTimeLimit = 100ms}, T0);
    slow.BeginReply(T0);
    EXPECT_FALSE(slow.OutOfTime(T0 + 99ms));
    EXPECT_TRUE(slow.OutOfTime(T0 + 100ms));
    EXPECT_EQ(slow.Failure().What, Kind::TooSlow);
    EXPECT_EQ(slow.Failure().Time, 100ms);
}

}  // namespace
