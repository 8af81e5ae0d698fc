/*
 * Builds a synthetic "serverlist" reply as one string. MakeServerListReply takes servers one at a
 * time from a ServerGenerator and has AppendRecord write each as key=value pairs. The variation
 * comes from Below, whose state advances with every draw, so adding, dropping or reordering a draw
 * in Next changes the servers that follow.
 */
#include "bench/ServerListReply.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrin::bench {

namespace {

// Names as they travel: already escaped, a few with multi-byte UTF-8.
constexpr std::array<std::string_view, 12> kNames{
    "TeamSpeak\\s]I[\\sServer",
    "Gaming\\sCommunity\\s\\p\\sEU\\sWest",
    "Müllers\\sStammtisch",
    "Clan\\s[ABC]\\s\\/\\sTraining",
    "Café\\sNoir\\s–\\sLounge",
    "日本語サーバー\\s#1",
    "Ελληνικός\\sδιακομιστής",
    "Raid\\sNight\\s\\p\\sWed\\s20:00",
    "Школа\\sпилотов",
    "Esports\\sArena\\s(Main)",
    "Dev\\sTeam\\s\\\\\\sBuild\\sChat",
    "Öffentlich\\s–\\sBitte\\sfreundlich\\sbleiben",
};

// A record that draws the empty entry ends in a bare virtualserver_machine_id.
constexpr std::array<std::string_view, 3> kMachineIds{"", "1", "eu-fra-07"};

// A key with an empty value goes out as the bare key, as a real server writes it.
void AppendPair(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    if (value.empty()) return;
    out += '=';
    out += value;
}

void AppendPair(std::string& out, std::string_view key, std::uint64_t value) {
    // Zero becomes "0", which is not empty, so it goes out as key=0 and not as the bare key.
    AppendPair(out, key, std::to_string(value));
}

void AppendRecord(std::string& out, const GeneratedServer& s) {
    AppendPair(out, "virtualserver_id", s.Index + 1);
    out += ' ';
    AppendPair(out, "virtualserver_port", 9987 + s.Index);
    out += ' ';
    AppendPair(out, "virtualserver_status", s.Online ? "online" : "offline");
    out += ' ';
    AppendPair(out, "virtualserver_clientsonline", s.Clients);
    out += ' ';
    AppendPair(out, "virtualserver_queryclientsonline", s.QueryClients);
    out += ' ';
    AppendPair(out, "virtualserver_maxclients", s.MaxClients);
    out += ' ';
    AppendPair(out, "virtualserver_uptime", s.Uptime);
    out += ' ';
    AppendPair(out, "virtualserver_name", s.EscapedName);
    out += ' ';
    AppendPair(out, "virtualserver_autostart", s.Autostart);
    out += ' ';
    AppendPair(out, "virtualserver_machine_id", s.MachineId);
}

}  // namespace

// A small deterministic generator, so every run serves identical bytes.
std::uint64_t ServerGenerator::Below(std::uint64_t bound) {
    // Unsigned overflow wraps, so the step works modulo 2^64. The low bits of such a generator
    // repeat quickly, hence the shift that keeps the top 31; bound must not be 0.
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return (FState >> 33) % bound;
}

GeneratedServer ServerGenerator::Next() {
    GeneratedServer s;
    s.Index = FIndex++;
    s.Online = Below(10) < 8;
    s.MaxClients = 32 + Below(480);
    // An offline server skips these three draws and reports zeros. Clients stays below MaxClients:
    // with 32 slots it is 0 to 31.
    s.Clients = s.Online ? Below(s.MaxClients) : 0;
    s.QueryClients = s.Online ? Below(3) : 0;
    s.Uptime = s.Online ? Below(4'000'000) : 0;
    s.EscapedName = kNames[Below(kNames.size())];
    s.EscapedName += "\\s";
    s.EscapedName += std::to_string(s.Index + 1);
    s.Autostart = Below(2);
    s.MachineId = kMachineIds[Below(kMachineIds.size())];
    return s;
}

std::string MakeServerListReply(std::size_t records) {
    std::string reply;
    reply.reserve(records * 300 + 64);
    ServerGenerator servers;
    for (std::size_t i = 0; i < records; ++i) {
        if (i > 0) reply += '|';
        AppendRecord(reply, servers.Next());
    }
    // With no records the reply is an empty data line, then the error line.
    reply += "\n\r";
    reply += kOkLine;
    return reply;
}

}  // namespace kestrin::bench
