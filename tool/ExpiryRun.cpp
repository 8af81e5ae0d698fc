#include "tool/ExpiryRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Console.h"
#include "text/Ascii.h"
#include "tool/ExitStatus.h"
#include "tool/SecretFile.h"
#include "tool/ServerListCheck.h"
#include "tool/SettingsError.h"
#include "tool/StopRule.h"
#include "tool/Texts.h"
#include "tool/UptimeText.h"

namespace kestrin::tool {

namespace {

constexpr std::string_view kSection = kSettingsSection;
// 23 h 30 min: deliberately less than a full day.
constexpr int32_t kDefaultTimeToLive = 84600;
constexpr uint8_t kTargetModeServer = 3;
// Bounds on a whole reply that a real instance never reaches (its largest reply, the server
// list, takes some 300 to 450 bytes a server): a peer that trickles or streams without end
// must not keep a scheduled run alive.
constexpr int64_t kMaxReplyBytes = 16 * 1024 * 1024;
constexpr int32_t kReplyTimeLimitMs = 30000;
// A lead longer than a day would run into the next daily run.
constexpr int32_t kLongestLead = 86400;
// During a lead the run sends a command at least this often: an instance drops a query
// client that stays silent for its idle timeout (300 s by default, less on some instances).
constexpr auto kKeepAliveInterval = std::chrono::seconds(10);

void Progress(Text id, const std::vector<std::string>& args = {}) {
    platform::WriteProgress(TextOf(id, args));
}
void Line(std::string_view text) {
    platform::WriteLine(text);
}
void Line(Text id, const std::vector<std::string>& args = {}) {
    platform::WriteLine(TextOf(id, args));
}

// A raw connection that got no greeting: most likely not ServerQuery at all.
class TNoGreetingError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TNoGreetingError"; }
};

// The client fills these arrays to one length; never read past the shortest.
std::size_t Count(const TServerListResponse& servers) {
    return std::min(
        {servers.Id.size(), servers.Port.size(), servers.Status.size(), servers.Uptime.size()});
}

// Why the rule keeps server i; nothing when it is to be stopped. The console's verdict and the
// run's record both word this one judgement.
std::optional<TKeptReason> WhyKept(const TServerListResponse& servers, std::size_t i,
                                   const TStopFindings& findings) {
    if (findings.ToBeStopped()) return std::nullopt;
    // Exclusion is named first: it is the admin's own choice, whatever the server's state.
    if (findings.Excluded) return TKeptReason::Excluded;
    if (servers.Status[i] == "offline") return TKeptReason::Offline;
    if (!findings.Online) return TKeptReason::NotOnline;
    return TKeptReason::UnderTheLimit;
}

// What a run does with server i (or, in a dry run, would do), and why.
std::string Verdict(const TServerListResponse& servers, std::size_t i, int32_t limit,
                    const TExcludeList& exclude, bool dryRun) {
    const std::vector<std::string> times = {UptimeText(servers.Uptime[i]), UptimeText(limit)};
    const std::optional<TKeptReason> kept =
        WhyKept(servers, i, FindingsFor(servers, i, limit, exclude));
    if (!kept) return TextOf(dryRun ? Text::WouldBeStopped : Text::WillBeStopped, times);
    switch (*kept) {
        case TKeptReason::Excluded:
            return TextOf(Text::StaysExcluded);
        case TKeptReason::Offline:
            return TextOf(Text::StaysOffline);
        case TKeptReason::NotOnline:
            return TextOf(Text::StaysNotOnline, {VisibleText(servers.Status[i])});
        case TKeptReason::UnderTheLimit:
        case TKeptReason::NoLongerDue:
            break;
    }
    return TextOf(Text::StaysUnderTheLimit, times);
}

std::string ProtocolName(TProtocol protocol) {
    switch (protocol) {
        case TProtocol::Ssh:
            return "ssh";
        case TProtocol::Http:
            return "http";
        case TProtocol::Https:
            return "https";
        case TProtocol::Raw:
            break;
    }
    return "raw";
}

// The servers of the list that the rule stops, in the list's order.
std::vector<std::size_t> Due(const TServerListResponse& servers, int32_t limit,
                             const TExcludeList& exclude) {
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < Count(servers); ++i) {
        if (FindingsFor(servers, i, limit, exclude).ToBeStopped()) due.push_back(i);
    }
    return due;
}

}  // namespace

const std::vector<std::string_view> TExpiryRun::kKnownKeys = {
    "Host",     "Protocol", "Port",        "HostKey",    "KnownHosts",      "User",       "Pass",
    "PassFile", "ApiKey",   "ApiKeyFile",  "CaFile",     "CertFingerprint", "TimeToLive", "Exclude",
    "Goodbye",  "Nickname", "GoodbyeLead", "StopReason", "Language"};

int TExpiryRun::Execute() {
    try {
        if (!FLanguageGiven) ChooseLanguage(LanguageAsWritten());
        Run();
        return exit_status::kDone;
    } catch (const Exception& e) {
        Line(std::string(e.ClassName()) + ": " + e.Message());
        FRecord.Error = TRunError{e.ClassName(), WithoutSecrets(e.Message()), FStep};
        return MayHaveStopped() ? exit_status::kFailedAfterStops : exit_status::kFailed;
    }
}

void TExpiryRun::Run() {
    Connect();
    // Over WebQuery the API key of every request is the login; User and Pass are never sent.
    if (!FWeb) LogIn();
    FStep = "settings";
    const int32_t limit = ReadTimeToLive();
    const TExcludeList exclude = ReadExclude();
    // Read before the list even in a dry run, so that a bad value shows before the timer runs.
    const int32_t lead = ReadGoodbyeLead();
    // From here on the connection is closed however the run ends, before any report.
    try {
        if (FDryRun)
            ShowWhatWouldHappen(limit, exclude);
        else
            StopExpiredServers(limit, exclude, lead);
    } catch (...) {
        TKestrinTS3::Close(FClient);
        throw;
    }
    TKestrinTS3::Close(FClient);
}

// The language the settings name, taken as written so that the run's first line can speak it;
// German for none or an unknown one. CheckLanguage, at the first step, reports what is wrong.
TLanguage TExpiryRun::LanguageAsWritten() const {
    return LanguageNamed(FSettings.ReadString(kSection, "Language", ""))
        .value_or(TLanguage::German);
}

// Checked even when the command line chose: a setting the run cannot read is a fault of the file.
void TExpiryRun::CheckLanguage() const {
    const std::string name = Setting("Language");
    if (!name.empty() && !LanguageNamed(name))
        throw TSettingsError(TextOf(Text::LanguageUnknown, {VisibleText(name)}));
}

void TExpiryRun::Connect() {
    FStep = "connect";
    Progress(Text::Connecting);
    CheckLanguage();
    TConnectOptions options;
    options.Language = ChosenLanguage();
    options.Protocol = ReadProtocol();
    const bool ssh = options.Protocol == TProtocol::Ssh;
    FWeb = options.Protocol == TProtocol::Http || options.Protocol == TProtocol::Https;
    const int32_t port = ReadPort(DefaultPort(options.Protocol));
    const std::string host = Setting("Host", "localhost");
    FRecord.Protocol = ProtocolName(options.Protocol);
    FRecord.Host = host;
    FRecord.Port = port;
    if (ssh) {
        options.HostKey = ReadHostKey();
        options.KnownHostsPath = PathBesideSettings(Setting("KnownHosts"));
    }
    if (FWeb) {
        ReadWebSettings(options);
        FSecrets.push_back(options.ApiKey);
    }
    options.LogTraffic = FLogPath.has_value();
    options.LogPath = FLogPath.value_or("");
    // A host that is not on the instance's allowlist is told to wait after a few commands.
    options.WaitOnFlood = true;
    // Paced to the figures a server has unless told otherwise, it is not told so in a long
    // run; given rather than read from the instance, so that its lines stay the same.
    options.Pacing = {TPacingMode::Given, 10, std::chrono::seconds(3)};
    options.MaxReplyBytes = kMaxReplyBytes;
    options.ReplyTimeLimit = std::chrono::milliseconds(kReplyTimeLimitMs);
    try {
        FClient = std::make_unique<TKestrinTS3>(host, port, options);
    } catch (const TTimeoutError& e) {
        // A WebQuery port waits for a request and says nothing: the usual cause of a raw
        // connection without greeting, which the client's report (flooding, a slow server)
        // would not name.
        if (options.Protocol != TProtocol::Raw || e.Cause != TTimeoutCause::TimedOut) throw;
        throw TNoGreetingError(
            TextOf(Text::NoGreeting, {VisibleText(host), std::to_string(port),
                                      std::to_string(options.Timeout.count() / 1000)}));
    }
    Line(Text::Ok);
}

void TExpiryRun::LogIn() {
    FStep = "login";
    Progress(Text::LoggingIn);
    const std::string password = ReadSecret("Pass", "PassFile");
    FSecrets.push_back(password);
    const std::string user = Setting("User", "serveradmin");
    FClient->Login(user, password);
    Line(Text::Ok);
}

// outcome: what the run has done so far, for the report of a list that cannot be trusted.
TServerListResponse TExpiryRun::ListServers(std::string_view outcome) {
    FStep = "list";
    Progress(Text::ListingServers);
    TServerListResponse servers;
    try {
        servers = FClient->ServerList({});
    } catch (const TTS3Error& e) {
        if (e.Error.Id != EmptyResultId) throw;
    }
    CheckServerIds(servers, outcome);
    Line(Text::Ok);
    return servers;
}

void TExpiryRun::StopExpiredServers(int32_t limit, const TExcludeList& exclude, int32_t lead) {
    const TServerListResponse servers = ListServers(TextOf(Text::NothingTouched));
    RecordServers(servers, limit, exclude);
    const std::vector<std::size_t> due = Due(servers, limit, exclude);
    if (FVerbose) ShowVerdicts(servers, limit, exclude);
    std::vector<TStoppedServer> stopped;
    // Without a goodbye text there is nothing to announce, so nothing to wait for.
    if (lead > 0 && !due.empty() && !Setting("Goodbye").empty()) {
        stopped = AnnounceThenStop(servers, due, lead);
    } else {
        for (const std::size_t i : due) {
            EnterServer(servers, i);
            SendGoodbye();
            stopped.push_back(StopServer(servers, i));
        }
    }
    ConfirmStops(stopped);
    FStep = "quit";
    FClient->Quit();
    if (FVerbose) {
        Line(Text::RunSummary, {std::to_string(stopped.size()), std::to_string(Count(servers))});
    }
    Line(Text::Done);
}

// Users get the goodbye minutes ahead. After the wait a server is stopped only if the list
// still shows it due: the same id on the same port, online, up for the limit read anew, and
// not excluded (read anew too). Whatever changed meanwhile is respected and said.
std::vector<TStoppedServer> TExpiryRun::AnnounceThenStop(const TServerListResponse& servers,
                                                         const std::vector<std::size_t>& due,
                                                         int32_t lead) {
    for (const std::size_t i : due) {
        EnterServer(servers, i);
        SendGoodbye();
    }
    FStep = "wait";
    Progress(lead == 1 ? Text::WaitingSecond : Text::WaitingSeconds, {std::to_string(lead)});
    WaitKeepingAlive(lead);
    Line(Text::Ok);
    // The servers have had their message by now.
    const TServerListResponse now = ListServers(TextOf(Text::NothingStopped));
    FStep = "settings";
    const TExcludeList exclude = ReadExclude();
    const int32_t limit = ReadTimeToLive();
    std::vector<TStoppedServer> stopped;
    for (const std::size_t i : due) {
        const std::string port = std::to_string(servers.Port[i]);
        std::size_t j = 0;
        while (j < Count(now) && now.Id[j] != servers.Id[i]) ++j;
        const bool listed = j < Count(now);
        // A server no longer listed counts as not online.
        const TStopFindings findings =
            listed ? FindingsFor(now, j, limit, exclude) : TStopFindings{};
        const bool samePort = listed && now.Port[j] == servers.Port[i];
        if (samePort && findings.ToBeStopped()) {
            EnterServer(now, j);
            stopped.push_back(StopServer(now, j));
            if (TServerRecord* record = FRecord.ServerWithId(servers.Id[i])) record->Limit = limit;
            continue;
        }
        RecordAction(servers.Id[i], TServerAction::Kept, TKeptReason::NoLongerDue, limit);
        if (!findings.Online) {
            Line(Text::NoLongerOnline, {port});
        } else if (!samePort) {
            Line(Text::NowOnAnotherPort, {port, std::to_string(now.Port[j])});
        } else if (findings.Excluded) {
            Line(Text::NowExcluded, {port});
        } else {
            Line(Text::NowUnderTheLimit, {port, UptimeText(now.Uptime[j]), UptimeText(limit)});
        }
    }
    return stopped;
}

// Sleeps, sending a command each time the connection has been silent for the keepalive
// interval; a command that fails ends the run as any other would. The last stretch, shorter
// than the interval, needs none (a sleep may end a little early by another clock).
void TExpiryRun::WaitKeepingAlive(int32_t seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (auto left = end - Clock::now(); left > kKeepAliveInterval; left = end - Clock::now()) {
        std::this_thread::sleep_for(kKeepAliveInterval);
        FClient->Execute(TCommand("whoami"));
    }
    const auto left = end - Clock::now();
    if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
}

// The same list once more: every server stopped must be listed and no longer online. Only then
// is the run done; a list that fails or cannot be trusted confirms nothing.
void TExpiryRun::ConfirmStops(const std::vector<TStoppedServer>& stopped) {
    if (stopped.empty()) return;
    FStep = "confirm";
    TServerListResponse after;
    try {
        after = FClient->ServerList({});
        CheckServerIds(after);
    } catch (const TTS3Error& e) {
        if (e.Error.Id != EmptyResultId) RaiseUnconfirmed(UncheckedStops(stopped, e));
    } catch (const TFileError&) {
        throw;  // the log failed, not the list: reported as such
    } catch (const Exception& e) {
        RaiseUnconfirmed(UncheckedStops(stopped, e));
    }
    std::vector<int64_t> confirmed;
    const std::vector<std::string> unconfirmed = UnconfirmedStops(stopped, after, &confirmed);
    for (const int64_t id : confirmed) RecordAction(id, TServerAction::Stopped);
    if (!unconfirmed.empty()) RaiseUnconfirmed(unconfirmed);
}

void TExpiryRun::ShowWhatWouldHappen(int32_t limit, const TExcludeList& exclude) {
    const TServerListResponse servers = ListServers(TextOf(Text::NothingTouched));
    RecordServers(servers, limit, exclude);
    ShowVerdicts(servers, limit, exclude);
    const std::size_t stopped = Due(servers, limit, exclude).size();
    FStep = "quit";
    FClient->Quit();
    Line(stopped == 1 ? Text::DryRunSummaryOne : Text::DryRunSummary,
         {std::to_string(stopped), std::to_string(Count(servers))});
    Line(Text::Done);
}

// Every server of the list, what happens to it and why.
void TExpiryRun::ShowVerdicts(const TServerListResponse& servers, int32_t limit,
                              const TExcludeList& exclude) const {
    for (std::size_t i = 0; i < Count(servers); ++i) {
        Line(Text::ServerVerdict, {std::to_string(servers.Id[i]), std::to_string(servers.Port[i]),
                                   Verdict(servers, i, limit, exclude, FDryRun)});
    }
}

// Every server of the first list, as the rule judges it: one to be stopped is not reached until
// its stop has an outcome (in a dry run it would be stopped).
void TExpiryRun::RecordServers(const TServerListResponse& servers, int32_t limit,
                               const TExcludeList& exclude) {
    FRecord.Servers.clear();
    for (std::size_t i = 0; i < Count(servers); ++i) {
        const std::optional<TKeptReason> kept =
            WhyKept(servers, i, FindingsFor(servers, i, limit, exclude));
        TServerAction action = kept ? TServerAction::Kept : TServerAction::NotReached;
        if (!kept && FDryRun) action = TServerAction::WouldStop;
        FRecord.Servers.push_back(
            {.Id = servers.Id[i],
             .Port = servers.Port[i],
             .Name = WithoutSecrets(i < servers.Name.size() ? servers.Name[i] : ""),
             .Status = WithoutSecrets(servers.Status[i]),
             .Uptime = servers.Uptime[i],
             .Limit = limit,
             .Action = action,
             .Reason = kept});
    }
}

// A peer may quote the password back (in an error line, as a server's name): the record, read
// by other programs and kept in their logs, never holds it. Short secrets mask more than they
// must, which is the safe side.
std::string TExpiryRun::WithoutSecrets(std::string text) const {
    for (const std::string& secret : FSecrets) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

void TExpiryRun::RecordAction(int64_t id, TServerAction action, std::optional<TKeptReason> reason,
                              std::optional<int32_t> limit) {
    TServerRecord* server = FRecord.ServerWithId(id);
    if (!server) return;
    server->Action = action;
    server->Reason = reason;
    if (limit) server->Limit = *limit;
}

void TExpiryRun::EnterServer(const TServerListResponse& servers, std::size_t index) {
    FStep = "enter";
    Progress(Text::EnteringServer, {std::to_string(servers.Port[index])});
    // Named: a bare {} would pick the overload that takes a Boolean.
    FClient->Use(servers.Id[index], TUseOptions{});
    Line(Text::Ok);
}

void TExpiryRun::SendGoodbye() {
    // Settings are read again for every server, so an edit during a long run takes effect.
    if (Setting("Goodbye").empty()) return;
    RenameTolerantly();
    FStep = "goodbye";
    Progress(Text::SendingGoodbye);
    FClient->SendTextMessage(kTargetModeServer, 0, Setting("Goodbye"));
    Line(Text::Ok);
}

TStoppedServer TExpiryRun::StopServer(const TServerListResponse& servers, std::size_t index) {
    const int64_t id = servers.Id[index];
    FStep = "stop";
    Progress(Text::StoppingServer);
    // Without a reason the line stays the plain one every server version knows.
    const std::string reason = Setting("StopReason");
    const TStoppedServer server{id, servers.Port[index]};
    // Until the server's answer is read, the stop counts as one that may have happened.
    FStopUnanswered = true;
    try {
        if (reason.empty())
            FClient->ServerStop(id);
        else
            FClient->Execute(TCommand("serverstop").Param("sid", id).Param("reasonmsg", reason));
    } catch (const TFileError&) {
        // The log fails once the exchange is over: the stop went out and was answered, but
        // how is not handed over.
        RecordAction(id, TServerAction::InDoubt);
        throw;
    } catch (const Exception& e) {
        // A refusal, or a failure before the line went out, leaves that server running.
        if (!e.OutcomeUnknown()) {
            FStopUnanswered = false;
            // The server's answer (an error line, or over WebQuery the key refused).
            if (dynamic_cast<const TTS3Error*>(&e) || dynamic_cast<const TLoginError*>(&e))
                RecordAction(id, TServerAction::Refused);
            throw;
        }
        // The server may have stopped all the same: the report must not read as a refusal.
        RecordAction(id, TServerAction::InDoubt);
        throw TStopInDoubtError(e, server);
    }
    // Stopped as far as the answer tells; only the list after the stops confirms it.
    RecordAction(id, TServerAction::InDoubt);
    FStopUnanswered = false;
    ++FStopsAnswered;
    Line(Text::Ok);
    return server;
}

// A nickname is cosmetic: the goodbye message and the stop must not depend on it. Over WebQuery
// there is no session to rename (a Nickname is refused before the run; one added during it is
// passed over).
void TExpiryRun::RenameTolerantly() {
    try {
        if (FWeb || Setting("Nickname").empty()) return;
        FStep = "rename";
        Progress(Text::Renaming);
        FClient->ClientUpdate("client_nickname", Setting("Nickname"));
        Line(Text::Ok);
    } catch (const TFileError&) {
        throw;  // the record the admin asked for is gone: not cosmetic
    } catch (...) {
        Line(Text::RenameFailed);
    }
}

// Read whole and from the one place a reader takes it: a cut or shadowed list would leave the
// servers it names unprotected.
TExcludeList TExpiryRun::ReadExclude() const {
    CheckSettingsFile("Exclude");
    return TExcludeList::Parse(FSettings.ReadWholeString(kSection, "Exclude", ""));
}

TProtocol TExpiryRun::ReadProtocol() const {
    const std::string protocol = Setting("Protocol", "raw");
    const auto is = [&](std::string_view name) { return EqualsIgnoringAsciiCase(protocol, name); };
    if (is("raw")) return TProtocol::Raw;
    if (is("ssh")) return TProtocol::Ssh;
    if (is("http")) return TProtocol::Http;
    if (is("https")) return TProtocol::Https;
    // A guess could send the password in clear where SSH was meant.
    throw TSettingsError(TextOf(Text::ProtocolUnknown, {VisibleText(protocol)}));
}

// The key is the login over WebQuery; without one every request would be refused. A Nickname
// cannot take effect there: the server renames no one, since there is no session to rename,
// and the goodbye would come from a name the admin did not choose.
void TExpiryRun::ReadWebSettings(TConnectOptions& options) const {
    CheckNoNicknameOverWeb();
    ReadWebAccess(options);
}

void TExpiryRun::CheckNoNicknameOverWeb() const {
    if (!Setting("Nickname").empty()) {
        throw TSettingsError(TextOf(Text::NicknameOverWeb, {Setting("Protocol")}));
    }
}

// The key and how the server's certificate is checked.
void TExpiryRun::ReadWebAccess(TConnectOptions& options) const {
    options.ApiKey = ReadSecret("ApiKey", "ApiKeyFile");
    if (options.ApiKey.empty()) {
        throw TSettingsError(TextOf(Text::ApiKeyMissing, {Setting("Protocol")}));
    }
    options.CaFile = PathBesideSettings(Setting("CaFile"));
    options.CertFingerprint = Setting("CertFingerprint");
}

// A secret is written in the settings or kept in a file of its own, never both: which one
// counts would be a guess. The file is read when the secret is needed, once.
std::string TExpiryRun::ReadSecret(std::string_view key, std::string_view fileKey) const {
    const std::string written = Setting(key);
    const std::string file = Setting(fileKey);
    if (file.empty()) return written;
    if (!written.empty()) {
        throw TSettingsError(
            TextOf(Text::SecretGivenTwice, {std::string(key), std::string(fileKey)}));
    }
    return ReadSecretFile(PathBesideSettings(file), fileKey);
}

// A relative file name (KnownHosts, CaFile, PassFile, ApiKeyFile) is taken from the folder of the
// settings file that names it: read from the working folder, which the scheduler or the caller
// chooses (/tmp, a shared folder), it would let a file there decide which server gets the password
// or the key.
std::string TExpiryRun::PathBesideSettings(const std::string& name) const {
    namespace fs = std::filesystem;
    const fs::path path(std::u8string(name.begin(), name.end()));
    // A name that starts at a root stays as written ("/x"; "\\x" and "C:x" on Windows).
    if (name.empty() || path.has_root_name() || path.has_root_directory()) return name;
    const fs::path settings(std::u8string(FSettings.Path().begin(), FSettings.Path().end()));
    const std::u8string beside = (settings.parent_path() / path).u8string();
    return std::string(beside.begin(), beside.end());
}

// Only a fingerprint in OpenSSH's form can be compared; anything else would refuse every key.
std::string TExpiryRun::ReadHostKey() const {
    const std::string hostKey = Setting("HostKey");
    if (!hostKey.empty() && !hostKey.starts_with("SHA256:")) {
        throw TSettingsError(TextOf(Text::HostKeyNotAFingerprint, {VisibleText(hostKey)}));
    }
    return hostKey;
}

int32_t TExpiryRun::ReadGoodbyeLead() const {
    CheckSettingsFile("GoodbyeLead");
    const int32_t lead = FSettings.ReadStrictInteger(kSection, "GoodbyeLead", 0);
    if (lead < 0) throw TSettingsError(TextOf(Text::GoodbyeLeadNegative, {std::to_string(lead)}));
    if (lead > kLongestLead) {
        throw TSettingsError(
            TextOf(Text::GoodbyeLeadTooLong, {std::to_string(lead), std::to_string(kLongestLead)}));
    }
    return lead;
}

// A negative limit would stop every online server, even one up for no time at all.
int32_t TExpiryRun::ReadTimeToLive() const {
    CheckSettingsFile("TimeToLive");
    const int32_t limit = FSettings.ReadStrictInteger(kSection, "TimeToLive", kDefaultTimeToLive);
    if (limit < 0) throw TSettingsError(TextOf(Text::TimeToLiveNegative, {std::to_string(limit)}));
    return limit;
}

// The client takes a port's low 16 bits, so a value out of range would reach another port,
// and that instance's servers, by a guess.
int32_t TExpiryRun::ReadPort(int32_t defaultPort) const {
    CheckSettingsFile("Port");
    const int32_t port = FSettings.ReadStrictInteger(kSection, "Port", defaultPort);
    if (port < 1 || port > 65535)
        throw TSettingsError(TextOf(Text::PortOutOfRange, {std::to_string(port)}));
    return port;
}

// A key written twice, or where no read takes it from, is refused for every setting: the file
// as shipped lists every key, so a line added at its end would otherwise lose to the one above
// (a TimeToLive of a week to the 84600 shipped, a Host to localhost). So is a key the run does
// not know: "Exlude=1" or "TimeToLife=604800" would leave the default in force.
void TExpiryRun::CheckSettingsFile(std::string_view key) const {
    if (!FUnknownKeysTold) FSettings.CheckKeys(kSection, kKnownKeys);
    FSettings.CheckPlacement(kSection, key);
}

std::string TExpiryRun::Setting(std::string_view key, std::string_view defaultValue) const {
    if (FUnknownKeysTold) {
        FSettings.CheckPlacement(kSection, key);
        return FSettings.ReadString(kSection, key, defaultValue);
    }
    return FSettings.ReadCheckedString(kSection, key, kKnownKeys, defaultValue);
}

}  // namespace kestrin::tool
