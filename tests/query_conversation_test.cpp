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

using Kind = ConversationFailure::Kind;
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
        EXPECT_TRUE(conversation.MaySend());
        conversation.Send(line, line.substr(0, line.find(' ')), true, T0);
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
        EXPECT_EQ(g.conversation.Send(c.line, "w", c.lineEnd, T0 + 3s), c.bytes);
        EXPECT_EQ(g.conversation.RepliesOwed(), c.owed);
        EXPECT_EQ(g.conversation.LineOpen(), c.open);
        EXPECT_EQ(g.conversation.LastSent(), T0 + 3s);
    }
}

// Bytes that no command is owed, waiting before a line goes out, are a reply ahead: every later
// command would read the reply of the one before it. Events and a line that may still become
// one are no such bytes. Before the first reply only a whole reply after the greeting tells.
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
        {"error id=0", false, true},
        {"notifytextmessage msg=hi\n\r", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrived);
        Greeted g;
        if (c.firstReplyTaken) {
            ASSERT_TRUE(g.Exchange("version", Ok));
        }
        g.conversation.LookBeforeSend(T0);
        Arrive(g.conversation, c.arrived);
        g.conversation.BeginLook();
        while (g.conversation.TakeEventLines(false) == Conversation::Intake::Pause) {
        }
        EXPECT_EQ(g.conversation.MaySend(), c.maySend);
        EXPECT_EQ(g.conversation.Failure().What, c.maySend ? Kind::None : Kind::UnaskedReply);
    }
}

// Events wherever they arrive, also inside a reply read in place, are taken out of it: queued
// once "servernotifyregister" went out, dropped before. Each reply gets its own bytes.
TEST(Conversation, EventsAreToldFromRepliesWhereverThePiecesEnd) {
    const std::string big = "c=" + std::string(100 * 1024, 'x') + "\n\r";
    const std::string event = "notifycliententerview clid=1\n\r";
    for (const size_t size : {1ul, 7ul, 4096ul, 1ul << 20}) {
        for (const bool registered : {false, true}) {
            SCOPED_TRACE(size);
            Greeted g;
            ASSERT_TRUE(
                g.Exchange(registered ? "servernotifyregister event=server" : "version", Ok));
            const auto reply = g.Exchange("clientlist", event + big + event + Ok + event, size);
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->Bytes() == big + Ok);
            g.conversation.BeginLook();
            g.conversation.TakeEventLines(false);
            EXPECT_EQ(g.conversation.TakeEvents().size(), registered ? 3u : 0u);
            EXPECT_TRUE(g.conversation.MaySend());
        }
    }
}

// A big reply is received into its own memory; what follows its end stays for the next one.
TEST(Conversation, ABigReplyIsReadInPlaceAndTheRestStays) {
    Greeted g;
    ASSERT_TRUE(g.Exchange("version", Ok));
    const std::string big = "c=" + std::string(200 * 1024, 'y') + "\n\r" + Ok;
    g.conversation.Send("clientlist", "clientlist", true, T0);
    g.conversation.Send("version", "version", true, T0);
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
        {0ms, 0ms, 0ms, TimePoint::max()},     {2000ms, 0ms, 500ms, T0 + 2500ms},
        {0ms, 3000ms, 500ms, T0 + 3000ms},     {2000ms, 3000ms, 500ms, T0 + 2500ms},
        {2000ms, 3000ms, 1500ms, T0 + 3000ms},
    };
    for (const Case& c : cases) {
        Greeted g({.ReplyTimeLimit = c.replyLimit});
        g.conversation.SetReadTimeout(c.readTimeout);
        g.conversation.Send("version", "version", true, T0);
        g.conversation.BeginReply(T0);
        EXPECT_EQ(g.conversation.Deadline(T0 + c.sinceSent), c.deadline);
    }
}

// A broken limit, a wait that ended, an error line without an id: the failure is a value with
// its arguments, and it stays: nothing that arrives later makes a reply of it.
TEST(Conversation, AFailureIsAValueThatStays) {
    struct Case {
        Conversation::Limits limits;
        std::string arrived;
        bool waitEnds;
        ConversationFailure expected;
    };
    const auto failure = [](Kind what, int64_t limit, std::chrono::milliseconds time,
                            std::string line) {
        ConversationFailure f;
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
        const ConversationFailure& f = g.conversation.Failure();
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
        Arrive(g.conversation, c.arrived);
        EXPECT_EQ(g.conversation.OnlyEventsBeforeClose(), c.onlyEvents);
        EXPECT_EQ(g.log, c.arrived);
    }
}

}  // namespace
