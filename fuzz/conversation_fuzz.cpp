// The conversation driven as a connection would drive it: bytes arriving in random pieces,
// lines sent (with and without their end, "servernotifyregister", "quit"), replies read,
// events taken, waits that end at random times. What it hands back is checked against the
// rules written out plainly here: a reply is complete at the first LF CR that ends bytes which
// begin with "error " (any case) or contain LF CR "error"; a line that begins with "notify" is
// an event, never part of a reply, queued once events were asked for and dropped before;
// bytes that no command is owed, before a send, are a failure; a reply longer than its limit
// is one too. A failure stays.
//
// Input: a flags byte (bit 0: a reply limit from the next byte, in units of 8 bytes past 64;
// bit 1: a reply time limit of 100 ms; bit 2: the peer's first bytes from the input, a length
// byte, the bytes and a piece size byte, rather than a greeting and a first reply), then
// operations, each a byte and its arguments:
//   0: bytes arrive (a length byte, the bytes, then a piece size byte: 0 is one piece);
//   1: a line goes out (a byte: 0 "version", 1 "servernotifyregister", 2 a line without its
//      end, 3 "quit"; each with its line end but 2);
//   2: a reply is read, when one is owed;  3: the events are taken;
//   4: the wait ends after a byte's worth of 10 ms;  5: a look after "quit" (only events may
//      come before the peer closes).
#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "query/core/Conversation.h"
#include "text/Ascii.h"

namespace {

using kestrin::Conversation;
using kestrin::fuzz::AsText;
using kestrin::fuzz::TakeByte;
using kestrin::fuzz::TakePrefixed;
using Kind = kestrin::Failure::Kind;
using namespace std::chrono_literals;

constexpr std::string_view EventWord = "notify";

// The rules, over all bytes that have arrived, a byte at a time.
struct Model {
    int64_t maxReply = 0;
    std::string pending;  // arrived and not taken
    std::string reply;    // the bytes of the reply begun
    std::vector<std::string> events;
    bool eventsOn = false;
    bool firstReply = true;  // the greeting still waits in front of it
    size_t owed = 0;
    Kind failure = Kind::None;

    bool AtLineStart() const { return reply.empty() || reply.ends_with("\n\r"); }
    // The line at the front of pending, when it is or may still be an event: its length with
    // LF CR, or npos while its end has not arrived; nothing when it is no event.
    std::optional<size_t> EventAtFront() const {
        if (pending.empty()) return std::nullopt;
        if (pending.size() < EventWord.size() ? !EventWord.starts_with(pending)
                                              : !pending.starts_with(EventWord))
            return std::nullopt;
        const size_t end = pending.find("\n\r");
        return end == std::string::npos ? end : end + 2;
    }
    bool Complete() const {
        if (!reply.ends_with("\n\r")) return false;
        return kestrin::EqualsIgnoringAsciiCase(std::string_view(reply).substr(0, 6), "error ") ||
               reply.find("\n\rerror") != std::string::npos;
    }
    // Event lines at line starts, taken; false when one is incomplete (or too long).
    bool TakeEvent() {
        const std::optional<size_t> event = EventAtFront();
        if (!event) return false;
        const size_t length = *event == std::string::npos ? pending.size() : *event;
        if (maxReply > 0 && length > static_cast<uint64_t>(maxReply)) {
            failure = Kind::TooLarge;
            return false;
        }
        if (*event == std::string::npos) return false;
        if (eventsOn) events.push_back(pending.substr(0, length - 2));
        pending.erase(0, length);
        return true;
    }
    // A complete reply, when what has arrived holds one.
    std::optional<std::string> Read() {
        while (failure == Kind::None) {
            if (AtLineStart()) {
                if (TakeEvent()) continue;
                if (failure != Kind::None || EventAtFront()) return std::nullopt;
            }
            if (pending.empty()) return std::nullopt;
            reply += pending.front();
            pending.erase(0, 1);
            if (maxReply > 0 && reply.size() > static_cast<uint64_t>(maxReply)) {
                failure = Kind::TooLarge;
                return std::nullopt;
            }
            if (Complete()) {
                std::string whole = std::move(reply);
                reply.clear();
                if (owed > 0) --owed;
                firstReply = false;
                return whole;
            }
        }
        return std::nullopt;
    }
    void TakeEvents() {
        if (!reply.empty()) return;
        while (failure == Kind::None && TakeEvent()) {
        }
    }
    // Before a send: what waits at the front, events taken, must be nothing or an event begun.
    bool MaySend() {
        TakeEvents();
        if (failure != Kind::None) return false;
        // Before the first reply the greeting waits: a reply among it tells, whole or with its
        // error line begun (the next line end completes it).
        Model probe;
        probe.pending = pending;
        bool held = probe.Read().has_value();
        if (!held && !probe.AtLineStart()) {
            probe.reply += "\n\r";
            held = probe.Complete();
        }
        const bool unasked =
            firstReply ? owed == 0 && held : owed == 0 && !pending.empty() && !EventAtFront();
        if (unasked) failure = Kind::UnaskedReply;
        return failure == Kind::None;
    }
};

void Arrive(Conversation& conversation, std::string_view bytes, size_t piece) {
    while (!bytes.empty()) {
        const std::span<char> room = conversation.Room();
        const size_t count = std::min({room.size(), piece, bytes.size()});
        std::copy_n(bytes.data(), count, room.data());
        conversation.Received(count);
        bytes.remove_prefix(count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = AsText(data, size);
    const uint8_t flags = TakeByte(input);
    Model model;
    Conversation::Limits limits;
    if (flags & 1) limits.MaxReplyBytes = model.maxReply = 8 * (TakeByte(input) + 8);
    if (flags & 2) limits.ReplyTimeLimit = 100ms;
    auto now = Conversation::TimePoint() + 1h;
    Conversation conversation(limits, now);
    conversation.AwaitGreeting(now, 1s);
    if (flags & 4) {
        // The peer's first bytes, judged: "TS3" as the first line, at its LF or once 256
        // bytes came without one; a wait that ends on less is a timeout while it may still
        // become "TS3", else a refusal.
        const std::string_view first = TakePrefixed(input);
        Arrive(conversation, first, std::max<size_t>(1, TakeByte(input)));
        model.pending = first;
        const size_t lf = first.find('\n');
        std::string_view line = first.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        const bool judged = lf != std::string_view::npos || first.size() >= 256;
        const bool greeted = conversation.Greeted();
        FUZZ_CHECK(greeted == (judged && line == "TS3"));
        if (!judged) {
            conversation.Ended(kestrin::StreamEnd::Closed, now);
            const bool begun = std::string_view("TS3\r").starts_with(first);
            FUZZ_CHECK(conversation.Failure().What ==
                       (begun ? Kind::Ended : Kind::GreetingRefused));
            if (!begun) FUZZ_CHECK(conversation.Failure().Line == first);
            return 0;
        }
        if (!greeted) {
            FUZZ_CHECK(conversation.Failure().What == Kind::GreetingRefused);
            FUZZ_CHECK(conversation.Failure().Line == line);
            return 0;
        }
    } else {
        // Past the greeting and the first reply, so that every byte after it is the stream's.
        Arrive(conversation, "TS3\n\r", 5);
        FUZZ_CHECK(conversation.Greeted());
        conversation.Send("version", "version", true);
        conversation.BeginReply(now);
        Arrive(conversation, "error id=0 msg=ok\n\r", 64);
        FUZZ_CHECK(conversation.TakeReply() != nullptr);
        model.firstReply = false;
    }
    bool reading = false;
    auto sent = now;
    auto replyStart = now;
    // What the model read as the bytes came (the conversation may take a reply's bytes as they
    // are received), for the next look at the reply.
    std::optional<std::string> ready;
    // A look at the reply, as a driver looks before every wait.
    const auto lookAtReply = [&] {
        if (!reading) {
            conversation.BeginReply(sent);
            replyStart = sent;
            reading = true;
        }
        const std::shared_ptr<kestrin::Reply> reply = conversation.TakeReply();
        if (!ready) ready = model.Read();
        FUZZ_CHECK((reply != nullptr) == ready.has_value());
        if (!reply) return;
        FUZZ_CHECK(reply->Bytes() == *ready);
        ready.reset();
        reading = false;
        if (!reply->ErrorId()) model.failure = Kind::ErrorLineWithoutId;
    };

    // A driver reads a reply to its end (or a failure) before it sends or takes events again.
    while (!input.empty()) {
        switch (TakeByte(input) % 6) {
            case 0: {
                const std::string_view bytes = TakePrefixed(input);
                const size_t piece = TakeByte(input);
                model.pending += bytes;
                Arrive(conversation, bytes, piece == 0 ? bytes.size() + 1 : piece);
                if (reading && !ready) ready = model.Read();
                continue;  // looked at by the next look
            }
            case 1: {
                const uint8_t kind = TakeByte(input) % 4;
                if (reading) continue;
                const std::string_view line = kind == 0   ? "version"
                                              : kind == 1 ? "servernotifyregister event=server"
                                              : kind == 2 ? "clientlist"
                                                          : "quit";
                const std::string_view word = line.substr(0, line.find(' '));
                conversation.LookBeforeSend(now);
                conversation.BeginLook();
                while (conversation.TakeEventLines(false) == Conversation::Intake::Pause) {
                }
                const bool maySend = conversation.EndLookBeforeSend();
                FUZZ_CHECK(maySend == model.MaySend());
                if (!maySend) break;
                const std::string_view bytes = conversation.Send(line, word, kind != 2);
                FUZZ_CHECK(bytes.starts_with(line));
                FUZZ_CHECK(bytes.substr(line.size()) == (kind != 2 ? "\n\r" : ""));
                if (word == "servernotifyregister") model.eventsOn = true;
                if (kind != 2) ++model.owed;
                FUZZ_CHECK(conversation.RepliesOwed() == model.owed);
                conversation.Written(now);
                sent = now;
                break;
            }
            case 2:
                if (model.owed == 0) continue;
                lookAtReply();
                break;
            case 3: {
                if (reading) continue;
                conversation.BeginLook();
                while (conversation.TakeEventLines(false) == Conversation::Intake::Pause) {
                }
                model.TakeEvents();
                const std::vector<kestrin::TEvent> events = conversation.TakeEvents();
                FUZZ_CHECK(events.size() == model.events.size());
                model.events.clear();
                break;
            }
            case 4: {
                now += 10ms * TakeByte(input);
                if (!reading) continue;
                lookAtReply();
                if (!reading || model.failure != Kind::None) break;
                // The wait for the rest of the reply ended.
                conversation.Ended(kestrin::StreamEnd::TimedOut, now);
                model.failure =
                    limits.ReplyTimeLimit.count() > 0 && now >= replyStart + limits.ReplyTimeLimit
                        ? Kind::TooSlow
                        : Kind::Ended;
                break;
            }
            case 5: {
                // After "quit" and its reply: only events may come before the close.
                if (reading) continue;
                conversation.BeginClose(now);
                const bool onlyEvents = conversation.OnlyEventsBeforeClose();
                model.TakeEvents();
                const bool unasked = model.failure == Kind::None && model.owed == 0 &&
                                     !model.pending.empty() && !model.EventAtFront();
                FUZZ_CHECK(onlyEvents == !unasked);
                // Taken for the log: what comes next is looked at afresh.
                if (unasked) model.pending.clear();
                break;
            }
        }
        FUZZ_CHECK(conversation.Failure().What == model.failure);
        if (model.failure != Kind::None) break;
    }
    if (reading && model.failure == Kind::None) {
        lookAtReply();
        FUZZ_CHECK(conversation.Failure().What == model.failure);
    }
    return 0;
}
