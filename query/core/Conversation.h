// One connection's conversation without I/O: fed the bytes that arrive and told the time, it
// says what to write, where a read may put its bytes, how long the next wait may last, and hands
// back replies, events and failures as values. It knows the greeting a ServerQuery server
// opens with, which bytes are owed to which command, which lines are events (queued once
// "servernotifyregister" went out, dropped before), the limits of a reply, and what may still
// come after "quit". It reads no clock, holds no socket and throws only std::bad_alloc.
// A failure stays: a conversation that failed takes nothing more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "query/core/EventLines.h"
#include "query/core/EventQueue.h"
#include "query/core/Failure.h"
#include "query/core/InputBuffer.h"
#include "query/core/Reply.h"
#include "query/core/ReplyBytes.h"
#include "query/core/ReplyFramer.h"
#include "query/core/ReplyScan.h"

namespace kestrin {

class Conversation {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Limits {
        int64_t MaxReplyBytes = 0;                    // 0: none
        std::chrono::milliseconds ReplyTimeLimit{0};  // from the command going out; 0: none
        size_t MaxQueuedEvents = 0;                   // 0: none
    };
    // What the driver does after the event lines that have arrived were taken.
    enum class Intake {
        ReadOn,  // take in more of what has arrived
        Stop,    // an event was queued when one was waited for, or bytes wait that are none
        Pause,   // one look's share was taken: more may wait
    };

    // opened: when the connection was made, the time of its last line until one is sent.
    Conversation(Limits limits, TimePoint opened) : FLimits(limits), FLastSent(opened) {}

    // Every byte the conversation takes, in the order taken, for the traffic log.
    void SetTakenSink(std::function<void(std::string_view)> sink) { FTaken = std::move(sink); }
    // Bounds every wait; 0 or less: no bound.
    void SetReadTimeout(std::chrono::milliseconds timeout) noexcept;
    std::chrono::milliseconds ReadTimeout() const noexcept { return FReadTimeout; }

    // ---- Waits
    // Where the next read may put its bytes: straight into the reply's memory while a reply is
    // read and nothing waits before it, so that a big reply is never copied.
    std::span<char> Room();
    // count bytes were read into that room.
    void Received(size_t count);
    // A wait brought nothing: a failure (the reply's time limit, the greeting cut short, or
    // the cause).
    void Ended(StreamEnd cause, TimePoint now);
    // The deadline of the next wait: the read timeout from now, and the bound of what is
    // waited for.
    TimePoint Deadline(TimePoint now) const noexcept;
    // True, and the failure TooSlow, when now is past the bound of the reply waited for.
    bool OutOfTime(TimePoint now);
    const kestrin::Failure& Failure() const noexcept { return FFailure; }

    // ---- The greeting: nothing is sent to a peer that does not open with "TS3".
    void AwaitGreeting(TimePoint now, std::chrono::milliseconds timeout);
    // True once the first line is "TS3"; the failure GreetingRefused once it is another.
    bool Greeted();

    // ---- Lines out
    // Before a line goes out: the events that have arrived are to be taken, a look at a time
    // (TakeEventLines), all within the reply time limit and the read timeout from now,
    // whichever ends first (OutOfTime then fails with that one's failure).
    void LookBeforeSend(TimePoint now);
    // The look is over: waits are bounded as before it again (by the reply begun, if one is).
    // False, and the failure UnaskedReply, when bytes wait that no command is owed: every
    // later command would read the reply of the one before it.
    bool EndLookBeforeSend();
    // The bytes to write for a command line whose first word is word; with its line end when
    // asked (a complete line draws one reply). Valid until the next call.
    std::string_view Send(std::string_view line, std::string_view word, bool appendLineEnd);
    // The line's bytes were written at now: its reply's time limit runs from then.
    void Written(TimePoint now) noexcept { FLastSent = now; }
    size_t RepliesOwed() const noexcept { return FRepliesOwed; }
    bool LineOpen() const noexcept { return FLineOpen; }
    TimePoint LastSent() const noexcept { return FLastSent; }

    // ---- Replies
    // The read of one reply begins; its time limit runs from start.
    void BeginReply(TimePoint start);
    // The reply, once complete; nothing while it is not (or at a failure).
    std::shared_ptr<Reply> TakeReply();
    // The bytes of a reply begun and not complete (after a failed read), taken.
    std::string TakePartial();
    // A reply's memory, for the next one, once nobody reads it any more.
    void Recycle(std::shared_ptr<Reply> reply) noexcept;
    // What has arrived and is not taken yet (a line that may still become an event, a reply
    // not asked for): a driver that reads ahead stops while it is there.
    std::string_view Waiting() const noexcept { return FInput.Buffered(); }

    // ---- Events
    // A look at what has arrived begins.
    void BeginLook() noexcept { FLookTaken = 0; }
    // The complete event lines at the front of what has arrived, taken; at most a look's share
    // since BeginLook.
    Intake TakeEventLines(bool untilOneIsQueued);
    bool HasEvents() const noexcept { return !FEvents.Empty(); }
    // The oldest queued event; nothing when none is.
    std::optional<TEvent> TakeEvent();
    std::vector<TEvent> TakeEvents();
    // Bytes wait that are neither an event nor the reply of a command that is owed one.
    bool UnaskedBytesWaiting() const noexcept;

    // ---- After the reply to "quit": only events may come before the peer closes.
    void BeginClose(TimePoint now);
    // False when anything but events came first (taken, for the log); true at a failure, for
    // the driver to raise.
    bool OnlyEventsBeforeClose();
    // True once the close has been awaited as long as it may be: events that keep coming,
    // each within the read timeout, do not stretch the wait.
    bool CloseWaitOver(TimePoint now) const noexcept { return now >= FBound; }

  private:
    // The reply's side: whole event lines at line starts, and the bytes of one reply up to its
    // last, taken from bytes; returns how many. It stops after a complete reply, at the start
    // of a line that may still turn out to be an event, and at a failure.
    size_t FeedReply(std::string_view bytes);
    // Only the complete event lines at the front of bytes, between replies.
    size_t FeedEvents(std::string_view bytes);
    size_t TakeLineStart(std::string_view bytes);
    size_t TakeEventLine(std::string_view bytes, const EventLine& line);
    size_t TakeReplyBytes(std::string_view bytes);
    size_t ReplyBytesBeforeEvent(std::string_view bytes) const;
    size_t Frame(std::string_view bytes);
    size_t FeedReceived(size_t count);
    void QueueEvent(std::string_view line);
    bool ReceivesInPlace() const noexcept { return !FFailure && !FFramer.Complete(); }
    bool ReplyComplete() const noexcept { return !FFailure && FFramer.Complete(); }
    // True when what has arrived holds a complete reply, read as the conversation reads it, or
    // one that the next line end completes. Asked before the first command, while the greeting
    // stays at the front: the read goes on where the last one got to.
    bool HoldsReply();

    void Feed();
    void Take(std::string_view bytes);
    bool MustStopTakingIn();
    bool Fail(kestrin::Failure failure);

    Limits FLimits;
    ReplyFramer FFramer;
    ReplyScan FScan;
    ReplyBytes FReply;  // the bytes of the reply being read
    ReplyBytes FSpare;  // a former reply's memory, for the next one
    size_t FLastReplySize = 0;
    bool FLineStart = true;  // the next byte of the reply begins a line
    bool FEventsOn = false;  // events are queued
    bool FFirstReply = true;
    std::optional<size_t> FGreetingLines;
    size_t FRepliesOwed = 0;
    EventQueue FEvents;  // event lines without their line end
    InputBuffer FInput;
    kestrin::Failure FFailure;
    std::function<void(std::string_view)> FTaken;
    std::chrono::milliseconds FReadTimeout{0};
    TimePoint FBound = TimePoint::max();       // of the reply, greeting or close waited for
    TimePoint FReplyBound = TimePoint::max();  // of the reply being read
    bool FLookTimesOut = false;  // the look before a send ends at the read timeout, not the limit
    std::chrono::milliseconds FGreetingTimeout{0};
    bool FAwaitingGreeting = false;
    bool FGreeted = false;
    bool FReading = false;  // a reply is being read: reads go into its memory
    std::span<char> FRoom;  // the room the last read was given
    bool FInReply = false;  // it was the reply's memory
    size_t FLookTaken = 0;  // event bytes taken since BeginLook
    TimePoint FLastSent;
    std::string FSendLine;  // the last line written, with its line end
    // HoldsReply's read of the input: begun when FInput had consumed FProbeFrom bytes, it has
    // taken FProbed bytes of it since.
    std::unique_ptr<Conversation> FProbe;
    size_t FProbeFrom = 0;
    size_t FProbed = 0;
    bool FLineOpen = false;
};

}  // namespace kestrin
