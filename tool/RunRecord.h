// What a run did, server by server, filled in as it goes: the machine-readable outcome that
// --json writes as one document and --metrics sums up. It holds what the run saw and decided,
// never a secret the settings give.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::tool {

// What became of a listed server. NotReached until the run comes to a server it is to stop.
enum class TServerAction { Stopped, WouldStop, Kept, Refused, InDoubt, NotReached };

// Why a server is kept.
enum class TKeptReason { Excluded, Offline, NotOnline, UnderTheLimit, NoLongerDue };

struct TServerRecord {
    int64_t Id = 0;
    int64_t Port = 0;
    std::string Name;     // as the server gave it
    std::string Status;   // as the server gave it
    int64_t Uptime = -1;  // seconds; below 0 when the list gave none
    int32_t Limit = 0;    // the limit the server was judged against, seconds
    TServerAction Action = TServerAction::NotReached;
    std::optional<TKeptReason> Reason;  // only for Kept
};

// The failure that ended the run, and the step it came in.
struct TRunError {
    std::string Class;
    std::string Message;
    std::string Step;
};

struct TRunRecord {
    using Clock = std::chrono::system_clock;

    std::string Name;  // the instance: the settings file's base name
    std::optional<std::string> Host;
    std::optional<int32_t> Port;
    std::optional<std::string> Protocol;  // "raw", "ssh", "http" or "https"
    bool DryRun = false;
    Clock::time_point Started{};
    Clock::time_point Finished{};
    std::vector<TServerRecord> Servers;  // every server of the run's first list, in its order
    std::optional<TRunError> Error;
    int Exit = 0;

    // The record of the listed server with this id; nullptr when the first list lacked it.
    TServerRecord* ServerWithId(int64_t id);
};

// The instance's name for a settings file's path: its base name without the extension.
std::string InstanceName(const std::string& utf8SettingsPath);

// "2027-01-04T21:35:33Z": RFC 3339, in UTC, to the second.
std::string Rfc3339(TRunRecord::Clock::time_point when);

// The outcome document: schema version 1, the instance, and the process's exit status. Every
// text is valid UTF-8 in it (ill-formed bytes replaced), whatever the peer sent.
std::string OutcomeDocument(const TRunRecord& run);

// The run's metrics in the Prometheus text format, each labelled with the instance.
std::string MetricsText(const TRunRecord& run);

}  // namespace kestrin::tool
