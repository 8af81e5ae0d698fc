// A simulated server instance: its virtual servers, accepted logins, permission names and the
// refusals and faults to inject. Loaded from a small line-based file (see README.md).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Reply.h"

namespace ts3sim {

// One virtual server. Every value is plain (unescaped) text and any of them may be missing,
// in which case its key is left out of the listing; odd values (an uptime of "abc") go out
// as they are.
struct VirtualServer {
    std::optional<std::string> id, port, status, clientsOnline, queryClientsOnline, maxClients,
        uptime, name, autostart, machineId, uniqueId;

    // The id as a number, when it is one.
    std::optional<std::int64_t> numericId() const;
    bool online() const { return status == "online"; }
};

struct Login {
    std::string name;
    std::string password;
};

// A WebQuery API key and its scope: read < write < manage, each allowing what the one before
// does and more.
enum class KeyScope { Read, Write, Manage };
struct ApiKey {
    std::string key;
    KeyScope scope = KeyScope::Manage;
};

// Changes the answer to a command word, optionally only for one virtual server (the command's
// "sid", else the server the connection has selected) and only for the n-th such command.
struct Rule {
    std::string command;
    std::optional<std::int64_t> sid;
    std::optional<std::size_t> nth;  // counted from 1 over the commands this rule matches
    // Set: answer «error» followed by this text, and the command has no effect.
    std::optional<std::string> errorLine;
    // Otherwise: the command takes effect and its reply is disturbed by this fault.
    Fault fault;
};

// The instance's flood protection, as "instanceinfo" names it. Enforced: a connection that sends
// more than `commands` lines within `time` is answered 524 ("please wait N seconds", N until
// the oldest of them leaves the window) and the line has no effect; one more line while the
// window is still full bans its host for `banTime`: the line is answered 3329 and the
// connection closed, and the host's new connections get that error in place of the banner.
// Hosts on the allowlist are never counted, as the real server's whitelist.
struct FloodProtection {
    bool enforced = false;
    std::size_t commands = 10;
    std::chrono::seconds time{3};
    std::chrono::seconds banTime{600};
    std::vector<std::string> allowlist;
};

// How "serverlist" answers when no server is to be listed.
enum class EmptyList {
    Error1281,  // «error id=1281 msg=database\sempty\sresult\sset», as a real server does
    EmptyLine,  // an empty data line, then the ok line
    NoLine,     // the ok line alone
};

struct Scenario {
    std::vector<VirtualServer> servers;
    std::vector<Login> logins;    // none: every login is accepted
    std::vector<ApiKey> apiKeys;  // none: every WebQuery key is accepted
    std::map<std::int64_t, std::string> permissions;
    std::vector<Rule> rules;
    // Records of "clientlist" and lines of events after "servernotifyregister", both as they
    // go out on the wire (escaped).
    std::vector<std::string> clients;
    std::vector<std::string> events;
    EmptyList emptyList = EmptyList::Error1281;
    bool banner = true;
    // Set: a connection silent for longer is dropped at its next command.
    std::optional<std::chrono::milliseconds> idleTimeout;
    FloodProtection flood;
};

class ScenarioError : public std::runtime_error {
  public:
    // `line` counts from 1; 0 when the file could not be read at all.
    ScenarioError(std::size_t line, const std::string& message);
    std::size_t line() const { return line_; }

  private:
    std::size_t line_;
};

Scenario parseScenario(std::string_view text);
Scenario loadScenario(const std::string& utf8Path);

}  // namespace ts3sim
