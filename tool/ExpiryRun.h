// One expiry run: connect, log in, list the virtual servers and stop every online one whose
// uptime has reached the limit and that is not excluded, announcing each step on the console.
// A dry run stops at the list and tells, server by server, what a real run would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "tool/ExcludeList.h"
#include "tool/IniFile.h"
#include "tool/Options.h"
#include "tool/RunRecord.h"
#include "tool/StopConfirmation.h"

namespace kestrin::tool {

// The section of the settings file that holds dornick's settings.
inline constexpr std::string_view kSettingsSection = "Settings";

class TExpiryRun {
  public:
    // The command line's choices: a dry run, the verdict on every server of a real run too,
    // the client's traffic log of the run, the language (chosen by main; without it the
    // settings choose).
    explicit TExpiryRun(const TIniFile& settings, const TOptions& options = {})
        : FSettings(settings),
          FDryRun(options.DryRun),
          FVerbose(options.Verbose),
          FLogPath(options.Log),
          FLanguageGiven(options.Language.has_value()) {
        FRecord.Name = InstanceName(settings.Path());
        FRecord.DryRun = options.DryRun;
        FRecord.Started = TRunRecord::Clock::now();
    }

    // Runs once. Every failure of the client or the settings ends the run with one error report
    // ("class: message") and exit status 1, or 3 once MayHaveStopped; only a failed rename is
    // tolerated. A run that
    // stopped servers lists them once more and ends so too unless that list shows each of them
    // stopped. Every run that gets through ends with "quit", whose reply must be the last the
    // server sends: one more would show a late copy read as another command's reply.
    // Returns 0 after "Fertig". Other exceptions pass through, after the connection
    // has been closed.
    int Execute();

    // Whether a server has been stopped by now, or may have been: a stop that got no answer
    // the run can read (a lost connection, an unreadable error line, a failed log) may have
    // gone through; only the server's refusal says it did not.
    bool MayHaveStopped() const noexcept { return FStopsAnswered > 0 || FStopUnanswered; }

    // What the run has done so far, server by server, and the failure that ended it (the step
    // the run was at); the caller adds the end and the exit status.
    TRunRecord& Record() noexcept { return FRecord; }

    // text with every secret the run has read (the password, the API key) replaced by "***".
    std::string WithoutSecrets(std::string text) const;

    // What --check finds: every fault of the settings that would end a run before it touches a
    // server, one message each, read as the run reads them but without connecting; and what
    // would not end a run but should be mended (secrets that other accounts can read).
    struct TSettingsFindings {
        std::vector<std::string> Faults;
        std::vector<std::string> Warnings;
    };
    TSettingsFindings CheckSettings();

    // --check --connect, after CheckSettings: what the port speaks, then a dry run as far as
    // its list, the instance's flood settings and whether the account may stop servers, with
    // nothing sent that changes state. 0 when a run would get through and may stop servers.
    int CheckConnection();

  private:
    // The keys of the settings section; any other is refused.
    static const std::vector<std::string_view> kKnownKeys;

    void Run();
    TLanguage LanguageAsWritten() const;
    void CheckLanguage() const;
    void Connect();
    void LogIn();
    TServerListResponse ListServers(std::string_view outcome);
    void StopExpiredServers(int32_t limit, const TExcludeList& exclude, int32_t lead);
    std::vector<TStoppedServer> AnnounceThenStop(const TServerListResponse& servers,
                                                 const std::vector<std::size_t>& due, int32_t lead);
    void WaitKeepingAlive(int32_t seconds);
    void ConfirmStops(const std::vector<TStoppedServer>& stopped);
    void ShowWhatWouldHappen(int32_t limit, const TExcludeList& exclude);
    void ShowVerdicts(const TServerListResponse& servers, int32_t limit,
                      const TExcludeList& exclude) const;
    void RecordServers(const TServerListResponse& servers, int32_t limit,
                       const TExcludeList& exclude);
    void RecordAction(int64_t id, TServerAction action, std::optional<TKeptReason> reason = {},
                      std::optional<int32_t> limit = {});
    void EnterServer(const TServerListResponse& servers, std::size_t index);
    void SendGoodbye();
    TStoppedServer StopServer(const TServerListResponse& servers, std::size_t index);
    void RenameTolerantly();
    TExcludeList ReadExclude() const;
    int32_t ReadTimeToLive() const;
    int32_t ReadGoodbyeLead() const;
    int32_t ReadPort(int32_t defaultPort) const;
    TProtocol ReadProtocol() const;
    std::string ReadHostKey() const;
    void ReadWebSettings(TConnectOptions& options) const;
    void CheckNoNicknameOverWeb() const;
    void ReadWebAccess(TConnectOptions& options) const;
    std::string ReadSecret(std::string_view key, std::string_view fileKey) const;
    std::string PathBesideSettings(const std::string& name) const;
    void CheckSettingsFile(std::string_view key) const;
    std::string Setting(std::string_view key, std::string_view defaultValue = {}) const;

    const TIniFile& FSettings;
    const bool FDryRun;
    const bool FVerbose;
    const std::optional<std::string> FLogPath;
    const bool FLanguageGiven;
    bool FWeb = false;  // WebQuery (http or https): no login, no rename
    // --check has reported the unknown keys, so its later steps read past them: each value is
    // judged even in a file with a misspelt key.
    bool FUnknownKeysTold = false;
    std::size_t FStopsAnswered = 0;  // stops the server answered with success
    bool FStopUnanswered = false;    // a stop was sent and its answer is not known yet
    TRunRecord FRecord;
    std::vector<std::string> FSecrets;  // read so far, kept out of the record
    std::string FStep = "settings";     // the step the run is at, for the record of a failure
    // Kept past a failure before the server list, so the connection ends with the process.
    std::unique_ptr<TKestrinTS3> FClient;
};

}  // namespace kestrin::tool
