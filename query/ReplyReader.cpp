#include "query/ReplyReader.h"

#include <algorithm>

#include "query/EventLines.h"
#include "query/core/LineEnd.h"
#include "query/ReplyLines.h"

namespace kestrin {

namespace {

// A former reply's memory up to this size is always kept for the next reply; beyond it, only
// while it is not much more than the last reply needed.
constexpr size_t AlwaysKept = 1 << 20;
// Bytes received straight into a reply come in reads of at least this much room.
constexpr size_t ReceiveRoom = 64 * 1024;

// The lines of unread that stay in the first reply: event lines among them are taken out.
size_t GreetingLinesIn(std::string_view unread) {
    const std::vector<std::string_view> lines = SplitReplyLines(unread);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](std::string_view line) {
        return EventLineAt(line).Kind == EventLineKind::None;
    }));
}

}  // namespace

void ReplyReader::CommandSent(std::string_view word, std::string_view unread, bool drawsReply) {
    // Whatever the server sent before the first command is its greeting.
    if (FFirstReply && FRepliesOwed == 0) FGreetingLines = GreetingLinesIn(unread);
    // From now on the events the server sends are the client's: they are queued.
    if (word == "servernotifyregister") FEventsOn = true;
    if (drawsReply) ++FRepliesOwed;
}

// Read as the reader itself would read it, event lines taken out: the framer alone took a
// notify line's end for the start of an error line.
bool ReplyReader::HoldsReply(std::string_view unread) const {
    ReplyReader probe({});
    probe.Feed(unread);
    return probe.ReplyComplete();
}

void ReplyReader::StartReply(platform::Clock::time_point start) noexcept {
    FDeadline = platform::DeadlineAfter(FLimits.ReplyTimeLimit, start);
}

bool ReplyReader::OutOfTime(platform::Clock::time_point now) noexcept {
    if (now < FDeadline) return false;
    if (FFailure == Failure::None) FFailure = Failure::TooSlow;
    return true;
}

size_t ReplyReader::Feed(std::string_view bytes) {
    size_t taken = 0;
    while (taken < bytes.size() && FFailure == Failure::None && !FFramer.Complete()) {
        const std::string_view rest = bytes.substr(taken);
        const size_t step = FLineStart ? TakeLineStart(rest) : TakeReplyBytes(rest);
        if (step == 0) break;
        taken += step;
    }
    return taken;
}

size_t ReplyReader::FeedEvents(std::string_view bytes) {
    if (!FReply.Empty()) return 0;
    size_t taken = 0;
    while (FFailure == Failure::None) {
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
size_t ReplyReader::TakeLineStart(std::string_view bytes) {
    const EventLine line = EventLineAt(bytes);
    if (line.Kind == EventLineKind::None) return TakeReplyBytes(bytes);
    return TakeEventLine(bytes, line);
}

// An event line at the front of bytes: taken whole, or left while its end has not arrived. Like
// a reply it may be at most MaxReplyBytes long, its end or not.
size_t ReplyReader::TakeEventLine(std::string_view bytes, const EventLine& line) {
    const bool complete = line.Kind == EventLineKind::Complete;
    const size_t length = complete ? line.Length : bytes.size();
    if (FLimits.MaxReplyBytes > 0 && length > static_cast<uint64_t>(FLimits.MaxReplyBytes)) {
        FFailure = Failure::TooLarge;
        return 0;
    }
    if (!complete) return 0;
    QueueEvent(bytes.substr(0, line.Length));
    return line.Length;
}

// A line at a time, so that the start of the next line is seen.
size_t ReplyReader::TakeReplyBytes(std::string_view bytes) {
    const size_t end = LineEndIn(bytes, FReply.View().ends_with('\n'));
    FLineStart = end != std::string_view::npos;
    if (FLineStart) bytes = bytes.substr(0, end);
    const size_t taken = Frame(bytes);
    if (FReply.Empty()) std::swap(FReply, FSpare);
    FReply.Append(bytes.substr(0, taken));
    FScan.Extend(FReply.View());
    return taken;
}

std::span<char> ReplyReader::ReplyRoom() {
    if (FReply.Empty()) std::swap(FReply, FSpare);
    return FReply.Room(ReceiveRoom);
}

// Received bytes up to a line that is or may be an event are the reply's; that line and what
// follows go back, for Feed to take it out.
size_t ReplyReader::FeedReceived(size_t count) {
    const std::string_view received(FReply.Room(0).data(), count);
    const size_t taken = Frame(received.substr(0, ReplyBytesBeforeEvent(received)));
    FReply.Commit(taken);
    FScan.Extend(FReply.View());
    FLineStart = FReply.Empty() || FReply.View().ends_with(LineEnd);
    return taken;
}

// Where the first line in bytes that is or may be an event begins; all of bytes when none does.
size_t ReplyReader::ReplyBytesBeforeEvent(std::string_view bytes) const {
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
size_t ReplyReader::Frame(std::string_view bytes) {
    const size_t taken = FFramer.Feed(bytes);
    if (FLimits.MaxReplyBytes > 0 &&
        FReply.Size() + taken > static_cast<uint64_t>(FLimits.MaxReplyBytes)) {
        FFailure = Failure::TooLarge;
        return 0;
    }
    return taken;
}

// One event line, with its line end, into the queue as it came: it is read into an event when
// it is taken, so that a queue holds lines, not their many small strings. Before events were
// asked for, nobody takes it: it is dropped (the traffic log still shows it).
void ReplyReader::QueueEvent(std::string_view line) {
    if (!FEventsOn) return;
    FEvents.Push(line.substr(0, line.size() - LineEnd.size()));
    if (FLimits.MaxQueuedEvents > 0 && FEvents.Size() > FLimits.MaxQueuedEvents)
        FFailure = Failure::TooManyEvents;
}

std::shared_ptr<Reply> ReplyReader::TakeReply() {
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
    FDeadline = platform::NoDeadline;
    if (FRepliesOwed > 0) --FRepliesOwed;
    return reply;
}

std::string ReplyReader::TakePartial() {
    std::string partial(FReply.View());
    FReply = ReplyBytes();
    FFramer.Reset();
    FScan.Reset();
    return partial;
}

void ReplyReader::Recycle(std::shared_ptr<Reply> reply) noexcept {
    if (!reply || reply.use_count() != 1) return;
    ReplyBytes bytes = reply->TakeBytes();
    if (bytes.Capacity() > std::max(AlwaysKept, 2 * FLastReplySize)) return;
    if (bytes.Capacity() <= FSpare.Capacity()) return;
    bytes.Clear();
    std::swap(FSpare, bytes);
}

std::optional<TEvent> ReplyReader::TakeEvent() {
    if (FEvents.Empty()) return std::nullopt;
    TEvent event = ReadEvent(FEvents.Front());
    FEvents.Pop();
    return event;
}

std::vector<TEvent> ReplyReader::TakeEvents() {
    std::vector<TEvent> events;
    events.reserve(FEvents.Size());
    for (; !FEvents.Empty(); FEvents.Pop()) events.push_back(ReadEvent(FEvents.Front()));
    return events;
}

}  // namespace kestrin
