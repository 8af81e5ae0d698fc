/*
 * Appends JSON text straight to one string, with no tree in between: the frame and the commas
 * between records come from the outer function, the braces and pairs from the helpers above it.
 * Each call starts a fresh generator, whose state carries over from record to record, which makes
 * the output repeatable.
 */
#include "bench/ServerListJson.h"

#include <string_view>

#include "bench/ServerListReply.h"
#include "query/core/TextCodec.h"
#include "query/web/WebRequest.h"

namespace kestrin::bench {

namespace {

void AppendPair(std::string& out, std::string_view key, std::string_view value,
                bool first = false) {
    if (!first) out += ',';
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, value);
}

void AppendPair(std::string& out, std::string_view key, std::uint64_t value) {
    AppendPair(out, key, std::to_string(value));
}

void AppendRecord(std::string& out, const GeneratedServer& s) {
    out += '{';
    // Only the string overload takes the flag that drops the leading comma, so the id is converted
    // here.
    AppendPair(out, "virtualserver_id", std::to_string(s.Index + 1), true);
    AppendPair(out, "virtualserver_port", 9987 + s.Index);
    AppendPair(out, "virtualserver_status", s.Online ? "online" : "offline");
    AppendPair(out, "virtualserver_clientsonline", s.Clients);
    AppendPair(out, "virtualserver_queryclientsonline", s.QueryClients);
    AppendPair(out, "virtualserver_maxclients", s.MaxClients);
    AppendPair(out, "virtualserver_uptime", s.Uptime);
    // The name comes escaped for the raw wire; left so, its backslashes would be escaped once more
    // for JSON.
    AppendPair(out, "virtualserver_name", codec::Unescape(s.EscapedName));
    AppendPair(out, "virtualserver_autostart", s.Autostart);
    AppendPair(out, "virtualserver_machine_id", s.MachineId);
    out += '}';
}

}  // namespace

std::string MakeServerListJson(std::size_t records) {
    std::string body;
    body.reserve(records * 420 + 64);
    body += "{\"body\":[";
    ServerGenerator servers;
    for (std::size_t i = 0; i < records; ++i) {
        if (i > 0) body += ',';
        AppendRecord(body, servers.Next());
    }
    body += "],\"status\":{\"code\":0,\"message\":\"ok\"}}";
    return body;
}

}  // namespace kestrin::bench
