// The reply reader without a socket: fed bytes, it hands back replies and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "query/ReplyReader.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

const std::string Ok = "error id=0 msg=ok\n\r";

struct Read {
    std::vector<std::string> replies;  // their data lines
    std::vector<std::string> bytes;    // theirs, whole
    std::vector<std::string> events;   // their names
    std::string unread;
};

// Feeds bytes in pieces of size as a socket hands them over: what the reader does not take
// stays and is fed again with the next piece. Where the reader can, a piece is received straight
// into the reply, as the client does when nothing is buffered.
Read FeedInPieces(ReplyReader& reader, std::string_view bytes, size_t size) {
    Read read;
    std::string buffered;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, size);
        bytes.remove_prefix(piece.size());
        if (buffered.empty() && reader.ReceivesInPlace()) {
            const std::span<char> room = reader.ReplyRoom();
            const size_t count = std::min(room.size(), piece.size());
            std::copy_n(piece.data(), count, room.data());
            buffered = piece.substr(reader.FeedReceived(count));
        } else {
            buffered += piece;
        }
        for (;;) {
            buffered.erase(0, reader.Feed(buffered));
            if (!reader.ReplyComplete()) break;
            const std::shared_ptr<Reply> reply = reader.TakeReply();
            read.replies.emplace_back(reply->DataLine());
            read.bytes.emplace_back(reply->Bytes());
        }
    }
    for (const TEvent& event : reader.TakeEvents()) read.events.push_back(event.Name);
    read.unread = buffered;
    return read;
}

// An event line is one wherever it starts a line: between replies, before a reply's data,
// between its lines, in a read received straight into a big reply; never a reply's line, however
// the bytes are cut. Once events were asked for they are queued, before that dropped.
TEST(ReplyReader, EventsAreTakenOutOfRepliesWhereverThePiecesEnd) {
    const std::string big = "c=" + std::string(100 * 1024, 'x') + "\n\r";
    const std::string stream = "notifyA x=1\n\r" + std::string("a=1\n\rnotifyB\n\rb=2\n\r") + Ok +
                               Ok + big + "notifyC\n\r" + Ok + "notifyD\n\r" + "notify";
    const std::vector<std::string> replies = {"a=1\n\rb=2\n\r" + Ok, Ok, big + Ok};
    for (const bool registered : {true, false}) {
        for (const size_t size : {size_t{1}, size_t{2}, size_t{5}, size_t{13}, size_t{64},
                                  size_t{64 * 1024 + 3}, stream.size()}) {
            SCOPED_TRACE(std::to_string(size) + (registered ? " registered" : " unregistered"));
            ReplyReader reader({});
            reader.CommandSent(registered ? "servernotifyregister" : "version", "", true);
            const Read read = FeedInPieces(reader, stream, size);
            EXPECT_EQ(read.bytes, replies);
            const std::vector<std::string> queued = {"notifyA", "notifyB", "notifyC", "notifyD"};
            EXPECT_EQ(read.events, registered ? queued : std::vector<std::string>{});
            EXPECT_EQ(read.unread, "notify");  // may still become an event: waits for its end
        }
    }
}

// Received straight into the reply's memory, a reply still ends where its error line ends: what
// follows in the same read is the next reply's, however the reads are cut and however big the
// reply grows.
TEST(ReplyReader, ARepliesBytesReceivedInPlaceEndWhereItEnds) {
    const std::string big(300 * 1024, 'x');
    const std::string stream = "a=1\n\r" + Ok + Ok + "b=" + big + "\n\r" + Ok + "junk";
    for (const size_t size : {size_t{1}, size_t{7}, size_t{64 * 1024 + 3}, stream.size()}) {
        SCOPED_TRACE(size);
        ReplyReader reader({});
        const Read read = FeedInPieces(reader, stream, size);
        EXPECT_EQ(read.replies, (std::vector<std::string>{"a=1", "", "b=" + big}));
        EXPECT_EQ(read.unread + reader.TakePartial(), "junk");  // the start of a next reply
    }
}

// A long stream of events taken one by one while more arrive: each comes out once, in order,
// whatever the queue does with the lines already taken.
TEST(ReplyReader, EventsComeOutInOrderThroughALongStream) {
    ReplyReader reader({});
    reader.CommandSent("servernotifyregister", "", false);
    int taken = 0;
    const auto takeOne = [&] {
        const std::optional<TEvent> event = reader.TakeEvent();
        ASSERT_TRUE(event);
        ASSERT_EQ(event->Records.size(), 1u);
        EXPECT_EQ(event->Records[0].Get("n"), std::to_string(taken++));
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "notifyE n=" + std::to_string(i) + "\n\r";
        ASSERT_EQ(reader.Feed(line), line.size());
        if (i % 3 == 0) takeOne();
    }
    while (reader.HasEvents()) takeOne();
    EXPECT_EQ(taken, 20000);
}

// What arrived before the first command, and "TS3" with its welcome lines, is the greeting:
// never the data of the first reply, even when part of it arrives after the command went out.
TEST(ReplyReader, TheGreetingIsNoReplyData) {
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
        ReplyReader reader({});
        reader.CommandSent("version", c.before, true);
        EXPECT_EQ(FeedInPieces(reader, c.before + c.after, 3).replies,
                  std::vector<std::string>{c.dataLine});
        reader.CommandSent("version", "", true);  // the second reply has no greeting
        EXPECT_EQ(FeedInPieces(reader, "TS3\n\r" + Ok, 3).replies, std::vector<std::string>{"TS3"});
    }
}

// A bound broken stays broken: the reader takes nothing more, and hands back nothing.
TEST(ReplyReader, ABrokenLimitStays) {
    struct LimitCase {
        std::string name;
        ReplyReader::Limits limits;
        std::string stream;
        ReplyReader::Failure failure;
        // Before events were asked for: their lines are dropped, but may be no longer.
        ReplyReader::Failure unregistered;
    };
    const std::vector<LimitCase> cases = {
        {"reply too large",
         {.MaxReplyBytes = 20},
         "a=" + std::string(30, 'x') + "\n\r" + Ok,
         ReplyReader::Failure::TooLarge,
         ReplyReader::Failure::TooLarge},
        {"event line without end",
         {.MaxReplyBytes = 20},
         "notify" + std::string(30, 'x'),
         ReplyReader::Failure::TooLarge,
         ReplyReader::Failure::TooLarge},
        {"event line past the limit",
         {.MaxReplyBytes = 20},
         "notify" + std::string(30, 'x') + "\n\r",
         ReplyReader::Failure::TooLarge,
         ReplyReader::Failure::TooLarge},
        {"too many events",
         {.MaxQueuedEvents = 2},
         "notifyA\n\rnotifyB\n\rnotifyC\n\r" + Ok,
         ReplyReader::Failure::TooManyEvents,
         ReplyReader::Failure::None},
    };
    for (const LimitCase& c : cases) {
        for (const bool registered : {true, false}) {
            for (const size_t piece : {size_t{4}, c.stream.size()}) {  // however the bytes arrive
                SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece) +
                             (registered ? ", registered" : ", unregistered"));
                ReplyReader reader(c.limits);
                reader.CommandSent(registered ? "servernotifyregister" : "version", "", true);
                FeedInPieces(reader, c.stream, piece);
                const auto failure = registered ? c.failure : c.unregistered;
                EXPECT_EQ(reader.Failed(), failure);
                if (failure == ReplyReader::Failure::None) {
                    EXPECT_FALSE(reader.HasEvents());
                    continue;
                }
                EXPECT_FALSE(reader.ReplyComplete());
                EXPECT_EQ(reader.Feed(Ok), 0u);
            }
        }
    }
    ReplyReader slow({.ReplyTimeLimit = 100ms});
    const auto start = platform::Clock::now();
    slow.StartReply(start);
    EXPECT_FALSE(slow.OutOfTime(start + 99ms));
    EXPECT_TRUE(slow.OutOfTime(start + 100ms));
    EXPECT_EQ(slow.Failed(), ReplyReader::Failure::TooSlow);
}

}  // namespace
