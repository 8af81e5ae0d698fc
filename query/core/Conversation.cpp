#include "query/core/Conversation.h"

#include <algorithm>

#include "query/core/EventLines.h"
#include "query/core/Greeting.h"
#include "query/core/LineEnd.h"
#include "query/core/ReplyLines.h"

namespace kestrin {

namespace {

using Kind = Failure::Kind;

// A first line this long without a line end is not the greeting, whatever follows.
constexpr size_t JudgeGreetingAfter = 256;
// Event bytes taken in by one look at what has arrived, at most: a peer that streams events
// faster than they are taken never holds the caller. The rest is taken by the next look, or
// by the read of the next reply.
constexpr size_t EventBytesPerLook = 4 << 20;
// What arrived before the first command is read on only this far for a reply behind the
// greeting: a greeting is two short lines.
constexpr size_t GreetingLookedAt = 64 * 1024;
// A send buffer up to this size is kept for the next line.
constexpr size_t SendLineKept = 1 << 20;
// A former reply's memory up to this size is always kept for the next reply; beyond it, only
// while it is not much more than the last reply needed.
constexpr size_t AlwaysKept = 1 << 20;
// Bytes received straight into a reply come in reads of at least this much room.
constexpr size_t ReceiveRoom = 64 * 1024;
// After "quit", the peer's close is awaited this long when no read timeout bounds it.
constexpr std::chrono::milliseconds CloseWaitWithoutTimeout{5000};

Conversation::TimePoint After(Conversation::TimePoint now, std::chrono::milliseconds span) {
    // Compared in milliseconds: a span past some 292 years wraps in the clock's finer count, to
    // a bound that has passed already.
    const auto room =
        std::chrono::floor<std::chrono::milliseconds>(Conversation::TimePoint::max() - now);
    if (span.count() <= 0 || span >= room) return Conversation::TimePoint::max();
    return now + span;
}

Failure Failed(Kind what, int64_t limit = 0,
               std::chrono::milliseconds time = std::chrono::milliseconds(0),
               StreamEnd cause = StreamEnd::TimedOut, std::string line = {}) {
    Failure failure;
    failure.What = what;
    failure.Limit = limit;
    failure.Time = time;
    failure.Cause = cause;
    failure.Line = std::move(line);
    return failure;
}

Failure WaitEnded(std::chrono::milliseconds bound, StreamEnd cause) {
    return Failed(Kind::Ended, 0, bound, cause);
}

Failure WithLine(Kind what, std::string_view line) {
    return Failed(what, 0, std::chrono::milliseconds(0), StreamEnd::TimedOut, std::string(line));
}

// received is the start of the greeting's line: "TS3", and the CR of a CR LF line end.
bool MayBecomeGreeting(std::string_view received) {
    if (received.size() <= GreetingLine.size()) return GreetingLine.starts_with(received);
    return received.starts_with(GreetingLine) && received.substr(GreetingLine.size()) == "\r";
}

// The lines of unread that stay in the first reply: event lines among them are taken out.
size_t GreetingLinesIn(std::string_view unread) {
    const std::vector<std::string_view> lines = SplitReplyLines(unread);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](std::string_view line) {
        return EventLineAt(line).Kind == EventLineKind::None;
    }));
}

}  // namespace

void Conversation::SetReadTimeout(std::chrono::milliseconds timeout) noexcept {
    FReadTimeout = std::max(timeout, std::chrono::milliseconds(0));
}

std::span<char> Conversation::Room() {
    FInReply = FReading && FInput.Empty() && ReceivesInPlace();
    if (FInReply && FReply.Empty()) std::swap(FReply, FSpare);
    FRoom = FInReply ? FReply.Room(ReceiveRoom) : FInput.Room();
    return FRoom;
}

// Bytes received into the reply's memory past its end, or from a line that may be an event
// on, stay in the input for the next reply: they are moved once, the reply never.
void Conversation::Received(size_t count) {
    count = std::min(count, FRoom.size());
    if (!FInReply) {
        FInput.Commit(count);
        return;
    }
    FInReply = false;
    const std::string_view received(FRoom.data(), count);
    const size_t taken = FeedReceived(count);
    Take(received.substr(0, taken));
    FInput.Append(received.substr(taken));
}

void Conversation::Ended(StreamEnd cause, TimePoint now) {
    if (FFailure) return;
    if (FAwaitingGreeting) {
        // A first line cut short that may still become the greeting is a server too slow to
        // answer, not a foreign one.
        const std::string_view received = FInput.Buffered();
        if (!MayBecomeGreeting(received)) {
            Fail(WithLine(Kind::GreetingRefused, received));
            return;
        }
        Fail(WaitEnded(FGreetingTimeout, cause));
        return;
    }
    if (OutOfTime(now)) return;
    Fail(WaitEnded(FReadTimeout, cause));
}

Conversation::TimePoint Conversation::Deadline(TimePoint now) const noexcept {
    return std::min(After(now, FReadTimeout), FBound);
}

bool Conversation::OutOfTime(TimePoint now) {
    if (now < FBound) return false;
    if (FAwaitingGreeting)
        Fail(WaitEnded(FGreetingTimeout, StreamEnd::TimedOut));
    else if (FLookTimesOut)
        Fail(WaitEnded(FReadTimeout, StreamEnd::TimedOut));
    else
        Fail(Failed(Kind::TooSlow, 0, FLimits.ReplyTimeLimit));
    return true;
}

void Conversation::AwaitGreeting(TimePoint now, std::chrono::milliseconds timeout) {
    FAwaitingGreeting = !FGreeted;
    FGreetingTimeout = std::max(timeout, std::chrono::milliseconds(0));
    // A peer that trickles its first line must not hold the connect beyond its bound.
    FBound = After(now, timeout);
}

// Judged at the first LF, or once the line is too long to be the greeting. The greeting stays
// in the input: it is read with the first reply.
bool Conversation::Greeted() {
    if (FGreeted || FFailure) return FGreeted;
    const std::string_view received = FInput.Buffered();
    const size_t lf = received.find('\n');
    if (lf == std::string_view::npos && received.size() < JudgeGreetingAfter) return false;
    std::string_view line = received.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line != GreetingLine) return Fail(WithLine(Kind::GreetingRefused, line));
    FGreeted = true;
    FAwaitingGreeting = false;
    FBound = TimePoint::max();
    return true;
}

// A look that bytes keep feeding never waits, so the read timeout bounds it as a whole.
void Conversation::LookBeforeSend(TimePoint now) {
    const TimePoint byLimit = After(now, FLimits.ReplyTimeLimit);
    const TimePoint byTimeout = After(now, FReadTimeout);
    FLookTimesOut = byTimeout < byLimit;
    FBound = std::min(byLimit, byTimeout);
}

// What has arrived since the last reply counts, not only what a read already took; the start
// of a reply is enough, since its rest may still be on its way. Before the first reply the
// greeting waits, and only a complete reply tells. (A reply that arrives after the line is
// written is read as the line's own: that window stays.)
bool Conversation::EndLookBeforeSend() {
    if (FFailure) return false;
    // A reply begun keeps its own bound.
    FBound = FReading ? FReplyBound : TimePoint::max();
    FLookTimesOut = false;
    const bool unasked = !FFirstReply ? UnaskedBytesWaiting() : FRepliesOwed == 0 && HoldsReply();
    return !unasked || Fail(Failed(Kind::UnaskedReply));
}

std::string_view Conversation::Send(std::string_view line, std::string_view word,
                                    bool appendLineEnd) {
    // Whatever the server sent before the first command is its greeting.
    if (FFirstReply && FRepliesOwed == 0) FGreetingLines = GreetingLinesIn(FInput.Buffered());
    // From now on the events the server sends are the client's: they are queued.
    if (word == "servernotifyregister") FEventsOn = true;
    if (appendLineEnd) ++FRepliesOwed;
    if (FSendLine.capacity() > SendLineKept) std::string().swap(FSendLine);
    FSendLine.assign(line);
    if (appendLineEnd) FSendLine += LineEnd;
    if (appendLineEnd || !line.empty()) FLineOpen = !appendLineEnd;
    return FSendLine;
}

void Conversation::BeginReply(TimePoint start) {
    FBound = FReplyBound = After(start, FLimits.ReplyTimeLimit);
    FReading = true;
}

std::shared_ptr<Reply> Conversation::TakeReply() {
    if (FFailure) return nullptr;
    Feed();
    if (!ReplyComplete()) return nullptr;
    FReading = false;
    FBound = TimePoint::max();
    std::optional<size_t> greetingLines;
    if (FFirstReply) greetingLines = FGreetingLines;
    // A reply gives back the room it grew beyond its bytes while it is kept, all but one read's
    // room: a next reply of the same size, read into the same memory, need not grow it.
    if (FReply.Capacity() > FReply.Size() + 2 * ReceiveRoom) FReply.ShrinkToFit(ReceiveRoom);
    auto reply = std::make_shared<Reply>(std::move(FReply), FScan, greetingLines);
    FReply.Clear();
    FLastReplySize = reply->Bytes().size();
    FFramer.Reset();
    FScan.Reset();
    FLineStart = true;
    FFirstReply = false;
    FProbe.reset();
    if (FRepliesOwed > 0) --FRepliesOwed;
    // An error line that cannot tell success from failure is taken for neither: the
    // conversation ends with it.
    if (!reply->ErrorId()) Fail(WithLine(Kind::ErrorLineWithoutId, reply->ErrorLine()));
    return reply;
}

std::string Conversation::TakePartial() {
    std::string partial(FReply.View());
    FReply = ReplyBytes();
    FFramer.Reset();
    FScan.Reset();
    return partial;
}

void Conversation::Recycle(std::shared_ptr<Reply> reply) noexcept {
    if (!reply || reply.use_count() != 1) return;
    ReplyBytes bytes = reply->TakeBytes();
    if (bytes.Capacity() > std::max(AlwaysKept, 2 * FLastReplySize)) return;
    if (bytes.Capacity() <= FSpare.Capacity()) return;
    bytes.Clear();
    std::swap(FSpare, bytes);
}

std::optional<TEvent> Conversation::TakeEvent() {
    if (FEvents.Empty()) return std::nullopt;
    TEvent event = ReadEvent(FEvents.Front());
    FEvents.Pop();
    return event;
}

std::vector<TEvent> Conversation::TakeEvents() {
    std::vector<TEvent> events;
    events.reserve(FEvents.Size());
    for (; !FEvents.Empty(); FEvents.Pop()) events.push_back(ReadEvent(FEvents.Front()));
    return events;
}

Conversation::Intake Conversation::TakeEventLines(bool untilOneIsQueued) {
    if (FFailure) return Intake::Stop;
    const std::string_view buffered = FInput.Buffered();
    const size_t taken = FeedEvents(buffered);
    Take(buffered.substr(0, taken));
    FInput.Consume(taken);
    FLookTaken += taken;
    if (FFailure) return Intake::Stop;
    if (untilOneIsQueued && HasEvents()) return Intake::Stop;
    if (MustStopTakingIn()) return Intake::Stop;
    if (FLookTaken >= EventBytesPerLook) return Intake::Pause;
    return Intake::ReadOn;
}

// Bytes at the front that no event line takes are a reply or junk: junk ends the connection,
// and an owed reply is read when its caller reads it, at most the reply limit. Reading on
// behind either would let a peer that streams grow the buffer without a bound.
// Before the first command the greeting waits at the front: what came behind it is read too, or
// a reply there would go unseen until the command took it for its own.
bool Conversation::MustStopTakingIn() {
    const std::string_view buffered = FInput.Buffered();
    if (buffered.empty()) return false;
    if (EventLineAt(buffered).Kind == EventLineKind::Incomplete) return false;
    const int64_t limit = FLimits.MaxReplyBytes;
    const bool tooLong = limit > 0 && buffered.size() > static_cast<uint64_t>(limit);
    if (FFirstReply && FRepliesOwed == 0)
        return tooLong || buffered.size() > GreetingLookedAt || HoldsReply();
    return FRepliesOwed == 0 || tooLong;
}

bool Conversation::UnaskedBytesWaiting() const noexcept {
    if (FRepliesOwed > 0) return false;
    const std::string_view buffered = FInput.Buffered();
    if (buffered.empty()) return false;
    return EventLineAt(buffered).Kind != EventLineKind::Incomplete;
}

void Conversation::BeginClose(TimePoint now) {
    FBound = After(now, FReadTimeout.count() > 0 ? FReadTimeout : CloseWaitWithoutTimeout);
}

bool Conversation::OnlyEventsBeforeClose() {
    TakeEventLines(false);
    if (FFailure || !UnaskedBytesWaiting()) return true;
    const std::string_view unasked = FInput.Buffered();
    Take(unasked);
    FInput.Consume(unasked.size());
    return false;
}

void Conversation::Feed() {
    const std::string_view buffered = FInput.Buffered();
    const size_t taken = FeedReply(buffered);
    Take(buffered.substr(0, taken));
    FInput.Consume(taken);
}

void Conversation::Take(std::string_view bytes) {
    if (!bytes.empty() && FTaken) FTaken(bytes);
}

// Read as the conversation itself would read it, event lines taken out: the framer alone took
// a notify line's end for the start of an error line. A reply whose error line has begun ends
// at the next line end, whatever it holds: that one need not have arrived.
bool Conversation::HoldsReply() {
    if (!FProbe || FProbeFrom != FInput.Consumed()) {
        FProbe = std::make_unique<Conversation>(Limits{}, TimePoint());
        FProbeFrom = FInput.Consumed();
        FProbed = 0;
    }
    FProbed += FProbe->FeedReply(FInput.Buffered().substr(FProbed));
    if (FProbe->FLineStart) return FProbe->ReplyComplete();
    // The line end asked about never reaches the probe: the next bytes may be another.
    ReplyFramer ended = FProbe->FFramer;
    ended.Feed(LineEnd);
    return ended.Complete();
}

size_t Conversation::FeedReply(std::string_view bytes) {
    size_t taken = 0;
    while (taken < bytes.size() && !FFailure && !FFramer.Complete()) {
        const std::string_view rest = bytes.substr(taken);
        const size_t step = FLineStart ? TakeLineStart(rest) : TakeReplyBytes(rest);
        if (step == 0) break;
        taken += step;
    }
    return taken;
}

size_t Conversation::FeedEvents(std::string_view bytes) {
    if (!FReply.Empty()) return 0;
    size_t taken = 0;
    while (!FFailure) {
        const std::string_view rest = bytes.substr(taken);
        const EventLine line = EventLineAt(rest);
        if (line.Kind == EventLineKind::None) break;
        const size_t step = TakeEventLine(rest, line);
        if (step == 0) break;
        taken += step;
    }
    return taken;
}

// A line that begins here is an event, a reply's line, or not yet known to be either.
size_t Conversation::TakeLineStart(std::string_view bytes) {
    const EventLine line = EventLineAt(bytes);
    if (line.Kind == EventLineKind::None) return TakeReplyBytes(bytes);
    return TakeEventLine(bytes, line);
}

// An event line at the front of bytes: taken whole, or left while its end has not arrived. Like
// a reply it may be at most MaxReplyBytes long, its end or not.
size_t Conversation::TakeEventLine(std::string_view bytes, const EventLine& line) {
    const bool complete = line.Kind == EventLineKind::Complete;
    const size_t length = complete ? line.Length : bytes.size();
    if (FLimits.MaxReplyBytes > 0 && length > static_cast<uint64_t>(FLimits.MaxReplyBytes)) {
        Fail(Failed(Kind::TooLarge, FLimits.MaxReplyBytes));
        return 0;
    }
    if (!complete) return 0;
    QueueEvent(bytes.substr(0, line.Length));
    return line.Length;
}

// A line at a time, so that the start of the next line is seen.
size_t Conversation::TakeReplyBytes(std::string_view bytes) {
    const size_t end = LineEndIn(bytes, FReply.View().ends_with('\n'));
    FLineStart = end != std::string_view::npos;
    if (FLineStart) bytes = bytes.substr(0, end);
    const size_t taken = Frame(bytes);
    if (FReply.Empty()) std::swap(FReply, FSpare);
    FReply.Append(bytes.substr(0, taken));
    FScan.Extend(FReply.View());
    return taken;
}

// Received bytes up to a line that is or may be an event are the reply's; that line and what
// follows stay in the input, for FeedReply to take it out.
size_t Conversation::FeedReceived(size_t count) {
    const std::string_view received(FReply.Room(0).data(), count);
    const size_t taken = Frame(received.substr(0, ReplyBytesBeforeEvent(received)));
    FReply.Commit(taken);
    FScan.Extend(FReply.View());
    FLineStart = FReply.Empty() || FReply.View().ends_with(LineEnd);
    return taken;
}

// Where the first line in bytes that is or may be an event begins; all of bytes when none does.
size_t Conversation::ReplyBytesBeforeEvent(std::string_view bytes) const {
    size_t start = 0;
    if (!FLineStart) {
        start = LineEndIn(bytes, FReply.View().ends_with('\n'));
        if (start == std::string_view::npos) return bytes.size();
    }
    while (start < bytes.size()) {
        const std::string_view rest = bytes.substr(start);
        if (EventLineAt(rest).Kind != EventLineKind::None) return start;
        const size_t end = LineEndIn(rest, false);
        if (end == std::string_view::npos) break;
        start += end;
    }
    return bytes.size();
}

// How many of bytes, which follow the reply's bytes so far, belong to it; 0 when they would
// make it longer than allowed.
size_t Conversation::Frame(std::string_view bytes) {
    const size_t taken = FFramer.Feed(bytes);
    if (FLimits.MaxReplyBytes > 0 &&
        FReply.Size() + taken > static_cast<uint64_t>(FLimits.MaxReplyBytes)) {
        Fail(Failed(Kind::TooLarge, FLimits.MaxReplyBytes));
        return 0;
    }
    return taken;
}

// One event line, with its line end, into the queue as it came: it is read into an event when
// it is taken, so that a queue holds lines, not their many small strings. Before events were
// asked for, nobody takes it: it is dropped (the traffic log still shows it).
void Conversation::QueueEvent(std::string_view line) {
    if (!FEventsOn) return;
    FEvents.Push(line.substr(0, line.size() - LineEnd.size()));
    if (FLimits.MaxQueuedEvents > 0 && FEvents.Size() > FLimits.MaxQueuedEvents)
        Fail(Failed(Kind::TooManyEvents, static_cast<int64_t>(FLimits.MaxQueuedEvents)));
}

// The first failure is the one that stays. False, for the callers that answer with it.
bool Conversation::Fail(kestrin::Failure failure) {
    if (!FFailure) FFailure = std::move(failure);
    return false;
}

}  // namespace kestrin
