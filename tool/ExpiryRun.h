// One expiry run: connect, log in, list the virtual servers and stop every online one whose
// uptime has reached the limit and that is not excluded, announcing each step on the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/KestrinTS3.h"
#include "tool/ExcludeList.h"
#include "tool/IniFile.h"

namespace kestrin::tool {

class TExpiryRun {
  public:
    explicit TExpiryRun(const TIniFile& settings) : FSettings(settings) {}

    // Runs once. Every failure of the client or the settings ends the run with one error report
    // ("class: message") and exit status 1; only a failed rename is tolerated. Returns 0 after
    // "Fertig". Other exceptions pass through, after the connection has been closed.
    int Execute();

  private:
    void Run();
    void Connect();
    void LogIn();
    TServerListResponse ListServers();
    void StopExpiredServers(int32_t limit, const TExcludeList& exclude);
    void StopServer(const TServerListResponse& servers, std::size_t index);
    void RenameTolerantly();
    std::string Setting(std::string_view key, std::string_view defaultValue = {}) const;

    const TIniFile& FSettings;
    // Kept past a failure before the server list, so the connection ends with the process.
    std::unique_ptr<TKestrinTS3> FClient;
};

}  // namespace kestrin::tool
