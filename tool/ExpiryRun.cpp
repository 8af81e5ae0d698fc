#include "tool/ExpiryRun.h"

#include <algorithm>

#include "platform/Console.h"
#include "tool/ServerListCheck.h"

namespace kestrin::tool {

namespace {

constexpr std::string_view kSection = "Settings";
constexpr int32_t kDefaultPort = 10011;
// 23 h 30 min: deliberately less than a full day.
constexpr int32_t kDefaultTimeToLive = 84600;
constexpr uint8_t kTargetModeServer = 3;
// Bounds on a whole reply that a real instance never reaches (its largest reply, the server
// list, takes some 300 to 450 bytes a server): a peer that trickles or streams without end
// must not keep a scheduled run alive.
constexpr int64_t kMaxReplyBytes = 16 * 1024 * 1024;
constexpr int32_t kReplyTimeLimitMs = 30000;
// A real instance answers "serverlist" with this error when it has no virtual servers.
constexpr int64_t kEmptyResultId = 1281;

void Progress(std::string_view text) {
    platform::WriteProgress(text);
}
void Line(std::string_view text) {
    platform::WriteLine(text);
}

bool Selected(const TServerListResponse& servers, std::size_t i, int32_t limit,
              const TExcludeList& exclude) {
    return servers.Status[i] == "online" && servers.Uptime[i] >= static_cast<int64_t>(limit) &&
           !exclude.Contains(servers.Id[i]);
}

}  // namespace

int TExpiryRun::Execute() {
    try {
        Run();
        return 0;
    } catch (const Exception& e) {
        Line(std::string(e.ClassName()) + ": " + e.Message());
        return 1;
    }
}

void TExpiryRun::Run() {
    Connect();
    LogIn();
    const int32_t limit = FSettings.ReadStrictInteger(kSection, "TimeToLive", kDefaultTimeToLive);
    // Read whole and from the one place a reader takes it: a cut or shadowed list would leave
    // the servers it names unprotected.
    const TExcludeList exclude =
        TExcludeList::Parse(FSettings.ReadWholeString(kSection, "Exclude", ""));
    // From here on the connection is closed however the run ends, before any report.
    try {
        StopExpiredServers(limit, exclude);
    } catch (...) {
        TKestrinTS3::Close(FClient);
        throw;
    }
    TKestrinTS3::Close(FClient);
}

void TExpiryRun::Connect() {
    Progress("Verbinden...");
    const int32_t port = FSettings.ReadStrictInteger(kSection, "Port", kDefaultPort);
    const std::string host = Setting("Host", "localhost");
    FClient = std::make_unique<TKestrinTS3>(host, port, false);
    // A host that is not on the instance's allowlist is told to wait after a few commands.
    FClient->WaitOnFlood = true;
    FClient->MaxReplyBytes = kMaxReplyBytes;
    FClient->ReplyTimeLimitMs = kReplyTimeLimitMs;
    Line(" OK");
}

void TExpiryRun::LogIn() {
    Progress("Einloggen...");
    const std::string password = Setting("Pass");
    const std::string user = Setting("User", "serveradmin");
    FClient->Login(user, password);
    Line(" OK");
}

TServerListResponse TExpiryRun::ListServers() {
    Progress("Hole Serverliste...");
    TServerListResponse servers;
    try {
        servers = FClient->ServerList(false, false, false);
    } catch (const TTS3Error& e) {
        if (e.Error.Id != kEmptyResultId) throw;
    }
    CheckServerIds(servers);
    Line(" OK");
    return servers;
}

void TExpiryRun::StopExpiredServers(int32_t limit, const TExcludeList& exclude) {
    const TServerListResponse servers = ListServers();
    // The client fills these arrays to one length; never read past the shortest.
    const std::size_t count = std::min(
        {servers.Id.size(), servers.Port.size(), servers.Status.size(), servers.Uptime.size()});
    for (std::size_t i = 0; i < count; ++i) {
        if (Selected(servers, i, limit, exclude)) StopServer(servers, i);
    }
    Line("Fertig");
}

void TExpiryRun::StopServer(const TServerListResponse& servers, std::size_t index) {
    Progress("Betrete Server auf Port " + std::to_string(servers.Port[index]) + "...");
    FClient->Use(servers.Id[index], false);
    Line(" OK");
    // Settings are read again for every server, so an edit during a long run takes effect.
    if (!Setting("Goodbye").empty()) {
        RenameTolerantly();
        Progress("Sende Abschiedsnachricht...");
        FClient->SendTextMessage(kTargetModeServer, 0, Setting("Goodbye"));
        Line(" OK");
    }
    Progress("Beende Server...");
    FClient->ServerStop(servers.Id[index]);
    Line(" OK");
}

// A nickname is cosmetic: the goodbye message and the stop must not depend on it.
void TExpiryRun::RenameTolerantly() {
    try {
        if (Setting("Nickname").empty()) return;
        Progress("Benenne mich um...");
        FClient->ClientUpdate("client_nickname", Setting("Nickname"));
        Line(" OK");
    } catch (...) {
        Line(" FEHLGESCHLAGEN! (wird ignoriert)");
    }
}

std::string TExpiryRun::Setting(std::string_view key, std::string_view defaultValue) const {
    return FSettings.ReadString(kSection, key, defaultValue);
}

}  // namespace kestrin::tool
