#include "query/core/Conversation.h"

#include <algorithm>

#include "query/EventLines.h"
#include "query/core/Greeting.h"
#include "query/core/LineEnd.h"

namespace kestrin {

namespace {

using Kind = ConversationFailure::Kind;

// A first line this long without a line end is not the greeting, whatever follows.
constexpr size_t JudgeGreetingAfter = 256;
// Event bytes taken in by one look at what has arrived, at most: a peer that streams events
// faster than they are taken never holds the caller. The rest is taken by the next look, or
// by the read of the next reply.
constexpr size_t EventBytesPerLook = 4 << 20;
// A send buffer up to this size is kept for the next line.
constexpr size_t SendLineKept = 1 << 20;
// After "quit", the peer's close is awaited this long when no read timeout bounds it.
constexpr std::chrono::milliseconds CloseWaitWithoutTimeout{5000};

Conversation::TimePoint After(Conversation::TimePoint now, std::chrono::milliseconds span) {
    if (span.count() <= 0 || span >= Conversation::TimePoint::max() - now)
        return Conversation::TimePoint::max();
    return now + span;
}

ConversationFailure Failed(Kind what, int64_t limit = 0,
                           std::chrono::milliseconds time = std::chrono::milliseconds(0),
                           StreamEnd cause = StreamEnd::TimedOut, std::string line = {}) {
    ConversationFailure failure;
    failure.What = what;
    failure.Limit = limit;
    failure.Time = time;
    failure.Cause = cause;
    failure.Line = std::move(line);
    return failure;
}

ConversationFailure WaitEnded(std::chrono::milliseconds bound, StreamEnd cause) {
    return Failed(Kind::Ended, 0, bound, cause);
}

ConversationFailure WithLine(Kind what, std::string_view line) {
    return Failed(what, 0, std::chrono::milliseconds(0), StreamEnd::TimedOut, std::string(line));
}

}  // namespace

void Conversation::SetReadTimeout(std::chrono::milliseconds timeout) noexcept {
    FReadTimeout = std::max(timeout, std::chrono::milliseconds(0));
}

std::span<char> Conversation::Room() {
    FInReply = FReading && FInput.Empty() && !FFailure && FReader.ReceivesInPlace();
    FRoom = FInReply ? FReader.ReplyRoom() : FInput.Room();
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
    const size_t taken = FReader.FeedReceived(count);
    Take(received.substr(0, taken));
    FInput.Append(received.substr(taken));
    NoteReaderFailure();
}

void Conversation::Ended(StreamEnd cause, TimePoint now) {
    if (FFailure) return;
    if (FAwaitingGreeting) {
        // A first line cut short that may still become the greeting is a server too slow to
        // answer, not a foreign one.
        const std::string_view received = FInput.Buffered();
        if (!std::string_view("TS3\r").starts_with(received)) {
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
    else
        Fail(Failed(Kind::TooSlow, 0, FReader.Bounds().ReplyTimeLimit));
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

void Conversation::LookBeforeSend(TimePoint now) {
    FReader.StartReply(now);
    FBound = FReader.Deadline();
}

// What has arrived since the last reply counts, not only what a read already took; the start
// of a reply is enough, since its rest may still be on its way. Before the first reply the
// greeting waits, and only a complete reply tells. (A reply that arrives after the line is
// written is read as the line's own: that window stays.)
bool Conversation::MaySend() {
    if (FFailure) return false;
    // A reply begun keeps its own bound.
    FBound = FReading ? FReplyBound : TimePoint::max();
    const bool unasked = FReader.PastGreeting()
                             ? UnaskedBytesWaiting()
                             : FReader.RepliesOwed() == 0 && FReader.HoldsReply(FInput.Buffered());
    return !unasked || Fail(Failed(Kind::UnaskedReply));
}

std::string_view Conversation::Send(std::string_view line, std::string_view word,
                                    bool appendLineEnd, TimePoint now) {
    FReader.CommandSent(word, FInput.Buffered(), appendLineEnd);
    if (FSendLine.capacity() > SendLineKept) std::string().swap(FSendLine);
    FSendLine.assign(line);
    if (appendLineEnd) FSendLine += LineEnd;
    FLastSent = now;
    if (appendLineEnd || !line.empty()) FLineOpen = !appendLineEnd;
    return FSendLine;
}

void Conversation::BeginReply(TimePoint start) {
    FReader.StartReply(start);
    FBound = FReplyBound = FReader.Deadline();
    FReading = true;
}

std::shared_ptr<Reply> Conversation::TakeReply() {
    if (FFailure) return nullptr;
    Feed();
    if (!FReader.ReplyComplete()) return nullptr;
    FReading = false;
    FBound = TimePoint::max();
    std::shared_ptr<Reply> reply = FReader.TakeReply();
    // An error line that cannot tell success from failure is taken for neither: the
    // conversation ends with it.
    if (!reply->ErrorId()) Fail(WithLine(Kind::ErrorLineWithoutId, reply->ErrorLine()));
    return reply;
}

Conversation::Intake Conversation::TakeEventLines(bool untilOneIsQueued) {
    if (FFailure) return Intake::Stop;
    const std::string_view buffered = FInput.Buffered();
    const size_t taken = FReader.FeedEvents(buffered);
    Take(buffered.substr(0, taken));
    FInput.Consume(taken);
    FLookTaken += taken;
    NoteReaderFailure();
    if (FFailure) return Intake::Stop;
    if (untilOneIsQueued && FReader.HasEvents()) return Intake::Stop;
    if (MustStopTakingIn()) return Intake::Stop;
    if (FLookTaken >= EventBytesPerLook) return Intake::Pause;
    return Intake::ReadOn;
}

// Bytes at the front that no event line takes are a reply or junk: junk ends the connection,
// and an owed reply is read when its caller reads it, at most the reply limit. Reading on
// behind either would let a peer that streams grow the buffer without a bound.
bool Conversation::MustStopTakingIn() const noexcept {
    const std::string_view buffered = FInput.Buffered();
    if (buffered.empty()) return false;
    if (EventLineAt(buffered).Kind == EventLineKind::Incomplete) return false;
    const int64_t limit = FReader.Bounds().MaxReplyBytes;
    return FReader.RepliesOwed() == 0 ||
           (limit > 0 && buffered.size() > static_cast<uint64_t>(limit));
}

bool Conversation::UnaskedBytesWaiting() const noexcept {
    if (FReader.RepliesOwed() > 0) return false;
    const std::string_view buffered = FInput.Buffered();
    if (buffered.empty()) return false;
    return EventLineAt(buffered).Kind != EventLineKind::Incomplete;
}

void Conversation::BeginClose(TimePoint now) {
    FBound = After(now, FReadTimeout.count() > 0 ? FReadTimeout : CloseWaitWithoutTimeout);
}

bool Conversation::OnlyEventsBeforeClose() {
    TakeEventLines(false);
    if (!UnaskedBytesWaiting()) return true;
    const std::string_view unasked = FInput.Buffered();
    Take(unasked);
    FInput.Consume(unasked.size());
    return false;
}

void Conversation::Feed() {
    const std::string_view buffered = FInput.Buffered();
    const size_t taken = FReader.Feed(buffered);
    Take(buffered.substr(0, taken));
    FInput.Consume(taken);
    NoteReaderFailure();
}

void Conversation::Take(std::string_view bytes) {
    if (!bytes.empty() && FTaken) FTaken(bytes);
}

void Conversation::NoteReaderFailure() {
    const Limits& limits = FReader.Bounds();
    switch (FReader.Failed()) {
        case ReplyReader::Failure::None:
            return;
        case ReplyReader::Failure::TooLarge:
            Fail(Failed(Kind::TooLarge, limits.MaxReplyBytes));
            return;
        case ReplyReader::Failure::TooSlow:
            Fail(Failed(Kind::TooSlow, 0, limits.ReplyTimeLimit));
            return;
        case ReplyReader::Failure::TooManyEvents:
            Fail(Failed(Kind::TooManyEvents, static_cast<int64_t>(limits.MaxQueuedEvents)));
            return;
    }
}

// The first failure is the one that stays. False, for the callers that answer with it.
bool Conversation::Fail(ConversationFailure failure) {
    if (!FFailure) FFailure = std::move(failure);
    return false;
}

}  // namespace kestrin
