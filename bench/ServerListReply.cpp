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

constexpr std::array<std::string_view, 3> kMachineIds{"", "1", "eu-fra-07"};

// A small deterministic generator, so every run serves identical bytes.
class Sequence {
  public:
    std::uint64_t Next() {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        return FState >> 33;
    }
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

  private:
    std::uint64_t FState = 0x5eed;
};

// A key with an empty value goes out as the bare key, as a real server writes it.
void AppendPair(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    if (value.empty()) return;
    out += '=';
    out += value;
}

void AppendPair(std::string& out, std::string_view key, std::uint64_t value) {
    AppendPair(out, key, std::to_string(value));
}

void AppendRecord(std::string& out, std::size_t index, Sequence& random) {
    const bool online = random.Below(10) < 8;
    const std::uint64_t maxClients = 32 + random.Below(480);
    const std::uint64_t clients = online ? random.Below(maxClients) : 0;
    AppendPair(out, "virtualserver_id", index + 1);
    out += ' ';
    AppendPair(out, "virtualserver_port", 9987 + index);
    out += ' ';
    AppendPair(out, "virtualserver_status", online ? "online" : "offline");
    out += ' ';
    AppendPair(out, "virtualserver_clientsonline", clients);
    out += ' ';
    AppendPair(out, "virtualserver_queryclientsonline", online ? random.Below(3) : 0);
    out += ' ';
    AppendPair(out, "virtualserver_maxclients", maxClients);
    out += ' ';
    AppendPair(out, "virtualserver_uptime", online ? random.Below(4'000'000) : 0);
    out += ' ';
    std::string name(kNames[random.Below(kNames.size())]);
    name += "\\s";
    name += std::to_string(index + 1);
    AppendPair(out, "virtualserver_name", name);
    out += ' ';
    AppendPair(out, "virtualserver_autostart", random.Below(2));
    out += ' ';
    AppendPair(out, "virtualserver_machine_id", kMachineIds[random.Below(kMachineIds.size())]);
}

}  // namespace

std::string MakeServerListReply(std::size_t records) {
    std::string reply;
    reply.reserve(records * 300 + 64);
    Sequence random;
    for (std::size_t i = 0; i < records; ++i) {
        if (i > 0) reply += '|';
        AppendRecord(reply, i, random);
    }
    reply += "\n\r";
    reply += kOkLine;
    return reply;
}

}  // namespace kestrin::bench
