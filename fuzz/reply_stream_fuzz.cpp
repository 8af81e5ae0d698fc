// A byte stream from the server, fed to the conversation in pieces as a socket would hand it
// over: replies, events and the limits. What comes out must not depend on how
// the stream arrives in pieces, and must follow the framing, event and line rules read
// literally.
//
// Input: a flags byte (bit 0: events on, as after "servernotifyregister"; bit 1: limits, read
// from the next two bytes: the largest reply in units of 8 bytes, the most events waiting), a
// count byte k (mod 17), k chunk-size bytes (0 feeds an empty piece), then the stream.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/Utf8Oracle.h"
#include "query/core/Conversation.h"
#include "query/core/ErrorId.h"
#include "query/core/ReplyLines.h"
#include "text/Utf8.h"

namespace {

using kestrin::Conversation;
using Kind = kestrin::Failure::Kind;
using kestrin::fuzz::AsText;

constexpr std::string_view LineEnd = "\n\r";
constexpr std::string_view EventWord = "notify";

struct Outcome {
    std::vector<std::string> replies;
    std::vector<std::string> events;  // name and fields, as text
    Kind failure = Kind::None;
    std::string pending;  // bytes of a reply begun
    std::string unread;   // bytes the reader left (a line that may still be an event)
    bool operator==(const Outcome&) const = default;
};

std::string EventText(const kestrin::TEvent& event) {
    std::string text = event.Name;
    for (const kestrin::TRecord& record : event.Records) {
        text += '|';
        for (const auto& [key, value] : record.Fields) text += ' ' + key + '=' + value;
    }
    return text;
}

// The lines of a decoded reply by the literal rule: drop the final LF CR, read each LF CR pair
// (left to right) as CR LF, then break at CR LF, lone CR or lone LF; no entry after a final
// break.
std::vector<std::string> LinesLiterally(std::string text) {
    text.resize(text.size() - 2);
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == '\n' && text[i + 1] == '\r') {
            text[i] = '\r';
            text[i + 1] = '\n';
            i += 2;
        } else {
            ++i;
        }
    }
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// What the reader hands back is what the whole reply shows: its text, its lines, its error id.
void CheckReply(const kestrin::Reply& reply) {
    const std::string bytes(reply.Bytes());
    const std::string text = kestrin::TKestrinTS3::DecodeUtf8(bytes);
    FUZZ_CHECK(kestrin::fuzz::WellFormed(text));
    FUZZ_CHECK(kestrin::IsWellFormedUtf8(bytes) == kestrin::fuzz::WellFormed(bytes));
    if (kestrin::fuzz::WellFormed(bytes)) FUZZ_CHECK(text == bytes);
    FUZZ_CHECK(kestrin::fuzz::AsciiOf(text) == kestrin::fuzz::AsciiOf(bytes));
    const std::vector<std::string> lines(reply.Lines().begin(), reply.Lines().end());
    FUZZ_CHECK(lines == LinesLiterally(text));
    FUZZ_CHECK(!lines.empty() && reply.ErrorLine() == lines.back());
    FUZZ_CHECK(reply.ErrorId() == kestrin::ErrorIdOf(lines.back()));
}

void Arrive(Conversation& conversation, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::span<char> room = conversation.Room();
        const size_t count = std::min(bytes.size(), room.size());
        std::copy_n(bytes.data(), count, room.data());
        conversation.Received(count);
        bytes.remove_prefix(count);
    }
}

// Feeds the stream to one conversation in pieces of the given sizes (cycled), as the client
// does: each reply read as soon as it is complete, the next one read (straight into its memory
// where nothing waits before it).
Outcome FeedInPieces(std::string_view stream, const std::vector<size_t>& sizes, bool eventsOn,
                     const Conversation::Limits& limits) {
    Outcome out;
    Conversation conversation(limits, {});
    // What was taken of the stream, in order: the rest waits unread.
    size_t taken = 0;
    conversation.SetTakenSink([&taken](std::string_view part) { taken += part.size(); });
    const std::string_view whole = stream;
    if (eventsOn) conversation.Send("servernotifyregister", "servernotifyregister", false);
    conversation.BeginReply({});
    size_t next = 0;
    while (!stream.empty() && !conversation.Failure()) {
        std::string_view piece = stream.substr(0, sizes[next++ % sizes.size()]);
        if (piece.empty()) {
            conversation.Room();
            conversation.Received(0);
            FUZZ_CHECK(conversation.TakeReply() == nullptr);
            piece = stream.substr(0, 1);
        }
        stream.remove_prefix(piece.size());
        Arrive(conversation, piece);
        while (const auto reply = conversation.TakeReply()) {
            CheckReply(*reply);
            out.replies.emplace_back(reply->Bytes());
            conversation.BeginReply({});
        }
    }
    for (const kestrin::TEvent& event : conversation.TakeEvents())
        out.events.push_back(EventText(event));
    // After a failure the connection ends: what was left is of no interest, and depends on
    // where the pieces happened to end.
    out.failure = conversation.Failure().What;
    if (out.failure != Kind::None) return out;
    out.pending = conversation.TakePartial();
    out.unread = whole.substr(taken);
    return out;
}

bool StartsWithErrorBlank(std::string_view bytes) {
    if (bytes.size() < 6) return false;
    std::string head(bytes.substr(0, 6));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head == "error ";
}

// The completion rule, tested after every byte exactly as it is worded; the rest is pending.
void FrameLiterally(std::string_view stream, Outcome& out) {
    size_t start = 0;
    for (;;) {
        const std::string_view rest = stream.substr(start);
        const bool head = StartsWithErrorBlank(rest);
        bool marker = false;
        size_t end = 0;
        for (size_t n = 1; n <= rest.size() && end == 0; ++n) {
            if (n >= 7 && rest.substr(n - 7, 7) == "\n\rerror") marker = true;
            if (n >= 2 && rest.substr(n - 2, 2) == LineEnd && (head || marker)) end = n;
        }
        if (end == 0) {
            out.pending = rest;
            return;
        }
        out.replies.emplace_back(rest.substr(0, end));
        start += end;
    }
}

// The stream read literally: every line (up to LF CR) that begins with "notify" is an event,
// kept with events on and dropped without, and the rest the replies' bytes; a last line without
// its end that is or may still become an event is left unread.
Outcome ReadLiterally(std::string_view stream, bool eventsOn) {
    Outcome out;
    std::string replies;
    while (!stream.empty()) {
        const size_t end = stream.find(LineEnd);
        const std::string_view line =
            stream.substr(0, end == std::string_view::npos ? end : end + LineEnd.size());
        const bool event = line.starts_with(EventWord) ||
                           (end == std::string_view::npos && EventWord.starts_with(line));
        if (event && end == std::string_view::npos) {
            out.unread = line;
            break;
        }
        if (!event)
            replies += line;
        else if (eventsOn)
            out.events.emplace_back(line.substr(0, line.size() - LineEnd.size()));
        stream.remove_prefix(line.size());
    }
    FrameLiterally(replies, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = AsText(data, size);
    const unsigned flags = kestrin::fuzz::TakeByte(input);
    const bool eventsOn = (flags & 1) != 0;
    Conversation::Limits limits;
    if (flags & 2) {
        limits.MaxReplyBytes = 8 * static_cast<int64_t>(kestrin::fuzz::TakeByte(input));
        limits.MaxQueuedEvents = kestrin::fuzz::TakeByte(input) % 8;
    }
    const size_t count = kestrin::fuzz::TakeByte(input) % 17;
    std::vector<size_t> sizes;
    for (size_t k = 0; k < count && !input.empty(); ++k)
        sizes.push_back(kestrin::fuzz::TakeByte(input));
    const std::string_view stream = input;

    const Outcome whole = FeedInPieces(stream, {stream.size()}, eventsOn, limits);
    FUZZ_CHECK(FeedInPieces(stream, {1}, eventsOn, limits) == whole);
    if (!sizes.empty()) FUZZ_CHECK(FeedInPieces(stream, sizes, eventsOn, limits) == whole);
    if (whole.failure != Kind::None && whole.failure != Kind::ErrorLineWithoutId) return 0;

    // Without a failure, the conversation read the stream as the rules read it.
    Outcome literal = ReadLiterally(stream, eventsOn);
    if (whole.failure == Kind::ErrorLineWithoutId) {
        // A reply that tells no success or failure ends the connection: the replies up to it.
        const auto unreadable = std::find_if(
            literal.replies.begin(), literal.replies.end(), [](const std::string& reply) {
                return !kestrin::Reply(reply, std::nullopt).ErrorId();
            });
        FUZZ_CHECK(unreadable != literal.replies.end());
        literal.replies.erase(unreadable + 1, literal.replies.end());
        FUZZ_CHECK(whole.replies == literal.replies);
        return 0;
    }
    FUZZ_CHECK(whole.replies == literal.replies);
    FUZZ_CHECK(whole.pending == literal.pending);
    FUZZ_CHECK(whole.unread == literal.unread);
    FUZZ_CHECK(whole.events.size() == literal.events.size());
    for (const std::string& event : whole.events) FUZZ_CHECK(event.starts_with(EventWord));
    // What a client looks at before it sends, when none is owed: a complete reply waiting, or
    // one that its next line end completes (the rest of its error line may be on its way).
    if (!eventsOn) {
        Conversation probe({}, {});
        Arrive(probe, stream);
        const bool completed =
            !stream.ends_with(LineEnd) &&
            !ReadLiterally(std::string(stream) + std::string(LineEnd), eventsOn).replies.empty();
        FUZZ_CHECK(probe.EndLookBeforeSend() == (whole.replies.empty() && !completed));
    }
    return 0;
}
