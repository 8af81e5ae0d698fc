// The conversation's reading side, without a socket (after hiredis's reader): it is fed the
// bytes as they arrive and hands back complete replies and events. It knows which lines are the
// server's greeting, which lines are events (any line that begins with "notify", never a reply's
// line: queued once a "servernotifyregister" line went out, dropped before), how many replies
// are owed, and the limits of a reply; a limit broken is a failure that stays.
// Everything it takes is the client's to log, in the order taken.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "platform/Deadline.h"
#include "query/EventLines.h"
#include "query/EventQueue.h"
#include "query/Reply.h"
#include "query/ReplyBytes.h"
#include "query/ReplyFramer.h"
#include "query/ReplyScan.h"

namespace kestrin {

class ReplyReader {
  public:
    struct Limits {
        int64_t MaxReplyBytes = 0;                    // 0: none
        std::chrono::milliseconds ReplyTimeLimit{0};  // from the command going out; 0: none
        size_t MaxQueuedEvents = 0;                   // 0: none
    };
    enum class Failure { None, TooLarge, TooSlow, TooManyEvents };

    explicit ReplyReader(Limits limits) noexcept : FLimits(limits) {}

    // A command line goes out: word is its first word, unread what has arrived and not been
    // fed (before the first command, the greeting). A line with its line end draws a reply.
    void CommandSent(std::string_view word, std::string_view unread, bool drawsReply);
    size_t RepliesOwed() const noexcept { return FRepliesOwed; }
    // True when unread holds a complete reply (an unasked one, when none is owed).
    bool HoldsReply(std::string_view unread) const;

    // The read of one reply begins; its time limit runs from start.
    void StartReply(platform::Clock::time_point start) noexcept;
    platform::Clock::time_point Deadline() const noexcept { return FDeadline; }
    // True, and the failure TooSlow, when now is past the deadline.
    bool OutOfTime(platform::Clock::time_point now) noexcept;

    // Takes bytes of the stream: whole event lines at line starts, and the bytes of one reply
    // up to its last. Returns how many it took; it stops after a complete reply (the rest is
    // the next one's), at the start of a line that may still turn out to be an event, and at a
    // failure.
    size_t Feed(std::string_view bytes);
    // Takes only the complete event lines at the front of bytes, between replies.
    size_t FeedEvents(std::string_view bytes);

    // Bytes may be received straight into the reply being read, without a copy.
    bool ReceivesInPlace() const noexcept {
        return FFailure == Failure::None && !FFramer.Complete();
    }
    // The room after the reply's bytes for them.
    std::span<char> ReplyRoom();
    // count bytes were received into that room: returns how many of them belong to the reply
    // (0 at a failure); those after its end, or from a line that may be an event on, are for
    // the caller to keep and feed.
    size_t FeedReceived(size_t count);

    bool ReplyComplete() const noexcept { return FFramer.Complete() && FFailure == Failure::None; }
    // The complete reply; the reader goes on with the next.
    std::shared_ptr<Reply> TakeReply();
    // The bytes of a reply begun and not complete (after a failed read), taken.
    std::string TakePartial();
    // A reply's memory, for the next one, once nobody reads it any more.
    void Recycle(std::shared_ptr<Reply> reply) noexcept;

    // A reply has been taken: what arrives now is no greeting.
    bool PastGreeting() const noexcept { return !FFirstReply; }
    // Events were asked for: event lines are queued, not dropped.
    bool EventsOn() const noexcept { return FEventsOn; }
    bool HasEvents() const noexcept { return !FEvents.Empty(); }
    // The oldest queued event, nothing when none is.
    std::optional<TEvent> TakeEvent();
    std::vector<TEvent> TakeEvents();

    Failure Failed() const noexcept { return FFailure; }
    const Limits& Bounds() const noexcept { return FLimits; }

  private:
    size_t TakeLineStart(std::string_view bytes);
    size_t TakeEventLine(std::string_view bytes, const EventLine& line);
    size_t TakeReplyBytes(std::string_view bytes);
    size_t ReplyBytesBeforeEvent(std::string_view bytes) const;
    size_t Frame(std::string_view bytes);
    void QueueEvent(std::string_view line);
    bool AtLineStart() const noexcept;

    Limits FLimits;
    Failure FFailure = Failure::None;
    ReplyFramer FFramer;
    ReplyScan FScan;
    ReplyBytes FReply;  // the bytes of the reply being read
    ReplyBytes FSpare;  // a former reply's memory, for the next one
    size_t FLastReplySize = 0;
    bool FLineStart = true;  // the next byte begins a line
    bool FEventsOn = false;  // events are queued
    bool FFirstReply = true;
    std::optional<size_t> FGreetingLines;
    size_t FRepliesOwed = 0;
    platform::Clock::time_point FDeadline = platform::NoDeadline;
    EventQueue FEvents;  // event lines without their line end
};

}  // namespace kestrin
