/*
 * Builds the replies the test server sends, as plain byte strings with at most one fault attached.
 * The well-formed ones all end in raw(), which leaves the fault at its default; silence, restart
 * and hang-up start from an empty reply and go through withFault(). Faults are only stored here,
 * and one table gives their names in both directions.
 */
#include "sim/Reply.h"

#include <utility>

#include "sim/QueryText.h"

namespace ts3sim {
namespace {

struct FaultNameEntry {
    FaultKind kind;
    std::string_view name;
};

// Both lookups scan this table, so a new kind needs a row here: without one faultName() gives "?"
// and faultByName() cannot find it.
constexpr FaultNameEntry kFaultNames[] = {
    {FaultKind::None, "none"},
    {FaultKind::Silence, "silence"},
    {FaultKind::CloseWithoutReply, "close"},
    {FaultKind::CloseMidReply, "close-mid-reply"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::InvalidUtf8, "invalid-utf8"},
    {FaultKind::NulByte, "nul"},
    {FaultKind::CrLf, "crlf"},
    {FaultKind::SingleBytes, "single-bytes"},
    {FaultKind::ExtraLines, "extra-lines"},
    {FaultKind::TrailingLines, "trailing-lines"},
    {FaultKind::Trickle, "trickle"},
    {FaultKind::Endless, "endless"},
    {FaultKind::Delay, "delay"},
    {FaultKind::Duplicate, "duplicate"},
    {FaultKind::Restart, "restart"},
    {FaultKind::NotJson, "not-json"},
    {FaultKind::JsonShape, "json-shape"},
    {FaultKind::Redirect, "redirect"},
    {FaultKind::HttpStatus, "http-status"},
};

}  // namespace

std::string_view faultName(FaultKind kind) {
    for (const auto& e : kFaultNames)
        if (e.kind == kind) return e.name;
    return "?";
}

std::optional<FaultKind> faultByName(std::string_view name) {
    for (const auto& e : kFaultNames)
        if (e.name == name) return e.kind;
    return std::nullopt;
}

Reply Reply::raw(std::string bytes) {
    Reply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

Reply Reply::ok() {
    return raw("error id=0 msg=ok" + std::string(kLineEnd));
}

// data("a=1") gives a=1, LF CR, error id=0 msg=ok, LF CR.
Reply Reply::data(std::string_view line) {
    return raw(std::string(line) + std::string(kLineEnd) + ok().bytes);
}

Reply Reply::error(std::int64_t id, std::string_view msg,
                   std::optional<std::int64_t> failedPermId) {
    // Escaping keeps the message one word on the wire; a plain blank would end the msg value
    // early.
    std::string line = "error id=" + std::to_string(id) + " msg=" + escape(msg);
    if (failedPermId) line += " failed_permid=" + std::to_string(*failedPermId);
    return raw(line + std::string(kLineEnd));
}

Reply Reply::permissionDenied(std::int64_t failedPermId) {
    return error(2568, "insufficient client permissions", failedPermId);
}

Reply Reply::silence() {
    return withFault(Reply{}, Fault(FaultKind::Silence));
}

Reply Reply::restart(std::chrono::milliseconds downtime) {
    return withFault(Reply{}, Fault(FaultKind::Restart, {}, downtime));
}

Reply Reply::closeConnection() {
    return withFault(Reply{}, Fault(FaultKind::CloseWithoutReply));
}

// Replaces a fault already set, so faults do not add up; bytes and closeAfter stay.
Reply withFault(Reply reply, Fault fault) {
    reply.fault = std::move(fault);
    return reply;
}

}  // namespace ts3sim
