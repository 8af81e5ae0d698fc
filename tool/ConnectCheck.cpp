// --check --connect: after the settings, the port and the account, as far as a dry run's list.
// Only reading commands go out (login, serverlist, instanceinfo, permget, quit): a check must
// never change what it checks.
#include <string>

#include "platform/Console.h"
#include "text/Utf8.h"
#include "tool/ExitStatus.h"
#include "tool/ExpiryRun.h"
#include "tool/ProtocolProbe.h"
#include "tool/Texts.h"

namespace kestrin::tool {

namespace {

// Error ids of a permission the account does not hold: unknown to it, or no value.
constexpr int64_t kInvalidPermissionId = 2562;

void Line(Text id, const std::vector<std::string>& args = {}) {
    platform::WriteLine(TextOf(id, args));
}

void Progress(Text id, const std::vector<std::string>& args = {}) {
    platform::WriteProgress(TextOf(id, args));
}

TPortSpeech SpeechOf(TProtocol protocol) {
    switch (protocol) {
        case TProtocol::Raw:
            return TPortSpeech::Raw;
        case TProtocol::Ssh:
            return TPortSpeech::Ssh;
        case TProtocol::Http:
            return TPortSpeech::Http;
        case TProtocol::Https:
            break;
    }
    return TPortSpeech::Tls;
}

// The setting that fits what the port speaks; empty for none.
std::string ProtocolFor(TPortSpeech speech) {
    switch (speech) {
        case TPortSpeech::Raw:
            return "raw";
        case TPortSpeech::Ssh:
            return "ssh";
        case TPortSpeech::Http:
            return "http";
        case TPortSpeech::Tls:
            return "https";
        case TPortSpeech::Silent:
        case TPortSpeech::HungUp:
        case TPortSpeech::Other:
        case TPortSpeech::Unreachable:
            break;
    }
    return {};
}

void ShowFinding(TProbeFinding found) {
    // A stranger's bytes may be anything: shown as UTF-8, their controls written out.
    RepairUtf8(found.FirstLine);
    const std::vector<std::string> line = {VisibleText(found.FirstLine)};
    switch (found.Speech) {
        case TPortSpeech::Raw:
            return Line(Text::SpeaksRaw);
        case TPortSpeech::Ssh:
            return Line(Text::SpeaksSsh, line);
        case TPortSpeech::Http:
            return Line(Text::SpeaksHttp, line);
        case TPortSpeech::Tls:
            return Line(Text::SpeaksTls);
        case TPortSpeech::Silent:
            return Line(Text::SpeaksNothing);
        case TPortSpeech::HungUp:
            return Line(Text::SpeaksHangUp);
        case TPortSpeech::Other:
            return Line(Text::SpeaksOther, line);
        case TPortSpeech::Unreachable:
            return Line(Text::SpeaksNoConnection);
    }
}

// The refusal's own words, for a reading the account may not do.
void ShowNotReadable(const TTS3Error& e) {
    Line(Text::NotReadable, {VisibleText(e.Error.Msg), std::to_string(e.Error.Id)});
}

void ShowFloodSettings(TKestrinTS3& client) {
    Progress(Text::ReadingFloodSettings);
    std::vector<TRecord> records;
    try {
        records = client.Execute(TCommand("instanceinfo"));
    } catch (const TTS3Error& e) {
        return ShowNotReadable(e);
    }
    // Numbers alone: a peer's long text has no place on the line.
    const auto value = [&](std::string_view key) {
        const auto found = records.empty() ? std::nullopt : records.front().GetInt64(key);
        return found ? std::to_string(*found) : std::string("?");
    };
    Line(Text::FloodSettings, {value("serverinstance_serverquery_flood_commands"),
                               value("serverinstance_serverquery_flood_time"),
                               value("serverinstance_serverquery_ban_time")});
}

// Whether the account holds the permission to stop a server, as the server answers for this
// connection; false when that cannot be read.
bool ShowStopPermission(TKestrinTS3& client) {
    Progress(Text::CheckingStopPermission);
    std::vector<TRecord> records;
    try {
        records = client.Execute(TCommand("permget").Param("permsid", "b_virtualserver_stop"));
    } catch (const TTS3Error& e) {
        if (e.Error.Id != EmptyResultId && e.Error.Id != kInvalidPermissionId) {
            ShowNotReadable(e);
            return false;
        }
    }
    const bool may = !records.empty() && records.front().GetInt64("permvalue").value_or(0) > 0;
    Line(may ? Text::MayStop : Text::MayNotStop);
    return may;
}

}  // namespace

int TExpiryRun::CheckConnection() {
    bool mayStop = false;
    std::string host;
    int32_t port = 0;
    try {
        if (!FLanguageGiven) ChooseLanguage(LanguageAsWritten());
        const TProtocol protocol = ReadProtocol();
        port = ReadPort(DefaultPort(protocol));
        host = Setting("Host", "localhost");
        Progress(Text::ProbingPort, {std::to_string(port)});
        const auto timeout = TConnectOptions{}.Timeout;
        const TProbeFinding found = ProbePort(host, static_cast<uint16_t>(port), timeout);
        ShowFinding(found);
        // No connection: the client's own attempt below says why, in its words.
        if (found.Speech != TPortSpeech::Unreachable && found.Speech != SpeechOf(protocol)) {
            // Not even tried: the password or key would go to a port that speaks otherwise.
            const std::string suggested = ProtocolFor(found.Speech);
            const std::string written = VisibleText(Setting("Protocol", "raw"));
            std::string warning;
            if (protocol == TProtocol::Raw && found.Speech == TPortSpeech::Silent) {
                warning = TextOf(Text::NoGreeting, {VisibleText(host), std::to_string(port),
                                                    std::to_string(timeout.count() / 1000)});
            } else if (found.Speech == TPortSpeech::HungUp) {
                warning = TextOf(Text::PortHungUp);
            } else if (suggested.empty()) {
                warning = TextOf(Text::ProtocolMismatchUnknown, {written});
            } else {
                warning = TextOf(Text::ProtocolMismatch, {written, suggested});
            }
            Line(Text::CheckWarning, {warning});
            return exit_status::kFailed;
        }
        Connect();
        if (!FWeb) LogIn();
        const int32_t limit = ReadTimeToLive();
        const TExcludeList exclude = ReadExclude();
        ReadGoodbyeLead();
        try {
            const TServerListResponse servers = ListServers(TextOf(Text::NothingTouched));
            ShowVerdicts(servers, limit, exclude);
            ShowFloodSettings(*FClient);
            mayStop = ShowStopPermission(*FClient);
            FClient->Quit();
        } catch (...) {
            TKestrinTS3::Close(FClient);
            throw;
        }
        TKestrinTS3::Close(FClient);
    } catch (const Exception& e) {
        platform::WriteLine(std::string(e.ClassName()) + ": " + e.Message());
        return exit_status::kFailed;
    }
    const std::vector<std::string> where = {VisibleText(host), std::to_string(port)};
    Line(mayStop ? Text::ConnectCheckPassed : Text::ConnectCheckStopNotAssured, where);
    return mayStop ? exit_status::kDone : exit_status::kFailed;
}

}  // namespace kestrin::tool
