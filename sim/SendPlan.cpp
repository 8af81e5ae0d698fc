/*
 * Translates one reply and its fault into timed writes plus a flag saying whether the connection
 * ends afterwards. planReply() picks the writes by fault kind, while the helpers supply defaults
 * for unset fault fields and build or cut up the bytes. Nothing is sent or waited for here, and no
 * state is kept between calls, so the same reply gives the same plan.
 */
#include "sim/SendPlan.h"

#include <algorithm>

namespace ts3sim {
namespace {

using std::chrono::milliseconds;

// The length is given by hand and has to change together with the literal.
constexpr std::string_view kDefaultGarbage{"\x01\x7f\xfe\xff garbage \x1b[0m\x02", 18};
constexpr std::string_view kDefaultInvalidUtf8 = "\xC3\x28\xA0\xA1";
// Ends with its own line end because it is put directly in front of the reply's bytes.
constexpr std::string_view kDefaultExtraLines = "notifyserveredited reasonid=10\n\r";
constexpr std::string_view kDefaultTrailingLines =
    "notifycliententerview cfid=0 ctid=1 reasonid=0 clid=7 client_nickname=Gast\n\r";
constexpr std::string_view kDefaultEndlessUnit = "virtualserver_id=1 virtualserver_port=9987|";
constexpr std::size_t kDefaultEndlessCap = 1 << 20;
constexpr std::size_t kEndlessChunk = 64 * 1024;

// An empty payload means "not set", so a fault cannot ask for an empty one.
std::string payloadOr(const Fault& fault, std::string_view fallback) {
    return fault.payload.empty() ? std::string(fallback) : fault.payload;
}

milliseconds pauseOr(const Fault& fault, milliseconds fallback) {
    return fault.pause.count() > 0 ? fault.pause : fallback;
}

std::size_t countOr(const Fault& fault, std::size_t fallback) {
    return fault.count > 0 ? fault.count : fallback;
}

std::size_t firstLineEnd(const std::string& bytes) {
    std::size_t lf = bytes.find('\n');
    return lf == std::string::npos ? bytes.size() : lf;
}

// Needs a size above 0, or the loop would not advance. Five bytes at size 2 become writes of 2, 2
// and 1 bytes; the pause precedes the second and third only. Empty input gives no steps.
std::vector<SendStep> chunked(const std::string& bytes, std::size_t size, milliseconds pause) {
    std::vector<SendStep> steps;
    for (std::size_t at = 0; at < bytes.size(); at += size)
        steps.push_back({steps.empty() ? milliseconds(0) : pause, bytes.substr(at, size)});
    return steps;
}

// The search resumes behind the inserted text, so a replacement is not matched again as part of a
// later pair.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Repeats the unit and cuts the last copy, so the result is exactly cap bytes long: "abc" with a
// cap of 7 gives "abcabca".
std::string endlessBytes(const Fault& fault) {
    const std::string unit = payloadOr(fault, kDefaultEndlessUnit);
    const std::size_t cap = countOr(fault, kDefaultEndlessCap);
    std::string out;
    out.reserve(cap);
    while (out.size() < cap) out += unit.substr(0, cap - out.size());
    return out;
}

}  // namespace

SendPlan planReply(const Reply& reply) {
    const Fault& fault = reply.fault;
    const std::string& bytes = reply.bytes;
    SendPlan plan;
    plan.close = reply.closeAfter;
    switch (fault.kind) {
        case FaultKind::None:
        case FaultKind::NotJson:
        case FaultKind::JsonShape:
        case FaultKind::Redirect:
        case FaultKind::HttpStatus:
            plan.steps.push_back({milliseconds(0), bytes});
            break;
        // Overrides closeAfter too: the client gets no bytes and an open connection.
        case FaultKind::Silence:
            plan.close = false;
            break;
        case FaultKind::CloseWithoutReply:
            plan.close = true;
            break;
        case FaultKind::Restart:
            // Over WebQuery, which cannot restart the instance, the response is cut there.
            plan.steps.push_back({milliseconds(0), bytes.substr(0, fault.count)});
            plan.close = true;
            break;
        case FaultKind::CloseMidReply: {
            // A count of 0 means half the reply, so 11 bytes are cut to 5; a count beyond the end
            // sends everything before closing.
            std::size_t cut =
                fault.count > 0 ? std::min(fault.count, bytes.size()) : bytes.size() / 2;
            plan.steps.push_back({milliseconds(0), bytes.substr(0, cut)});
            plan.close = true;
            break;
        }
        case FaultKind::Garbage:
            plan.steps.push_back({milliseconds(0), payloadOr(fault, kDefaultGarbage)});
            break;
        case FaultKind::InvalidUtf8: {
            std::string out = bytes;
            // Goes in just before the first line feed, or at the end if there is none.
            out.insert(firstLineEnd(out), payloadOr(fault, kDefaultInvalidUtf8));
            plan.steps.push_back({milliseconds(0), out});
            break;
        }
        case FaultKind::NulByte: {
            std::string out = bytes;
            // The count-and-character form is needed, as "\0" passed as a C string would insert
            // nothing.
            out.insert(firstLineEnd(out) / 2, 1, '\0');
            plan.steps.push_back({milliseconds(0), out});
            break;
        }
        case FaultKind::CrLf:
            plan.steps.push_back({milliseconds(0), replaceAll(bytes, "\n\r", "\r\n")});
            break;
        case FaultKind::SingleBytes:
            plan.steps = chunked(bytes, 1, pauseOr(fault, milliseconds(2)));
            break;
        case FaultKind::ExtraLines:
            plan.steps.push_back({milliseconds(0), payloadOr(fault, kDefaultExtraLines) + bytes});
            break;
        case FaultKind::TrailingLines:
            plan.steps.push_back({milliseconds(0), bytes});
            // Takes the pause as given, without a default: 0 sends the extra lines right after the
            // reply.
            plan.steps.push_back({fault.pause, payloadOr(fault, kDefaultTrailingLines)});
            break;
        case FaultKind::Trickle:
            plan.steps = chunked(bytes, countOr(fault, 1), pauseOr(fault, milliseconds(200)));
            break;
        case FaultKind::Endless:
            // The reply's own bytes are dropped. With the default cap of 1048576 bytes this makes
            // 16 writes of 65536.
            plan.steps = chunked(endlessBytes(fault), kEndlessChunk, milliseconds(0));
            plan.close = true;
            break;
        case FaultKind::Delay:
            plan.steps.push_back({pauseOr(fault, milliseconds(6000)), bytes});
            break;
        case FaultKind::Duplicate:
            plan.steps.push_back({milliseconds(0), bytes});
            plan.steps.push_back({pauseOr(fault, milliseconds(20)), bytes});
            break;
    }
    return plan;
}

}  // namespace ts3sim
