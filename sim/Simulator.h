// A simulated ServerQuery instance: answers login, serverlist, use, serverstop,
// sendtextmessage, clientupdate, permget, instanceinfo, logout and quit from a Scenario, changes
// state as a real server would, guards itself against flooding when the scenario says so, and
// records what happened.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/QueryHandler.h"
#include "sim/Scenario.h"

namespace ts3sim {

struct Event {
    enum class Kind { LoginAccepted, LoginRefused, NicknameSet, MessageSent, ServerStopped };
    Kind kind;
    std::size_t connection;
    std::optional<std::int64_t> sid;  // the server concerned, or the selected one
    std::string text;                 // login name, nickname or message text (unescaped)

    bool operator==(const Event&) const = default;
};

// Safe to inspect from any thread while a QueryServer drives it.
class Simulator : public QueryHandler {
  public:
    explicit Simulator(Scenario scenario);

    // The virtual servers as they are now.
    std::vector<VirtualServer> servers() const;
    std::vector<Event> events() const;
    // The events as text, one line each, such as «server 3 stopped (port 9989)».
    std::string summary() const;

    void connectionOpened(std::size_t connection) override;
    Reply handle(std::size_t connection, const std::string& line) override;
    void connectionClosed(std::size_t connection) override;
    // A host banned for flooding gets the ban's error line in place of the banner.
    std::optional<Reply> admit(std::size_t connection, const std::string& host) override;
    // The SSH login, against the same accounts as the "login" command.
    bool acceptsLogin(const std::string& user, const std::string& password) override;
    void connectionAuthenticated(std::size_t connection, const std::string& user) override;
    // WebQuery: the scenario's apikey lines and their scopes (no such line: any key), and a
    // request that runs as logged in, with the server its path names selected as "use" would
    // select it (1024 when there is none, 1033 when it is not online).
    KeyCheck checkApiKey(const std::string& key, const std::string& command) override;
    Reply handleWeb(std::size_t connection, const WebTarget& target,
                    const std::string& line) override;

  private:
    struct Session {
        bool loggedIn = false;
        std::optional<std::int64_t> selected;
        std::chrono::steady_clock::time_point lastHeard;  // the last command, or the connect
        std::optional<std::string> host;  // known for raw connections: flood protection counts
        std::deque<std::chrono::steady_clock::time_point> counted;  // inside the flood window
        bool warned = false;  // told to wait, and the window has not had room since
    };
    struct Call;

    bool accountMatches(const std::string& name, const std::string& password) const;
    Reply respond(std::size_t connection, Session& session, const std::string& line);
    std::optional<Reply> floodRefusal(Session& session, std::chrono::steady_clock::time_point now);
    Reply instanceInfo() const;
    const Rule* matchRule(const Call& call);
    Reply dispatch(Call& call);
    Reply login(Call& call);
    Reply serverList(const Call& call) const;
    Reply use(Call& call);
    Reply serverStop(Call& call);
    Reply serverStart(Call& call);
    Reply serverEdit(Call& call);
    Reply sendTextMessage(Call& call);
    Reply clientUpdate(Call& call);
    Reply permGet(const Call& call) const;
    VirtualServer* find(std::int64_t id);
    void record(Event::Kind kind, const Call& call, std::optional<std::int64_t> sid,
                std::string text);

    mutable std::mutex mutex_;
    Scenario scenario_;
    std::vector<std::size_t> ruleCounts_;
    std::map<std::size_t, Session> sessions_;
    std::vector<Event> events_;
    std::map<std::string, std::chrono::steady_clock::time_point> bannedUntil_;
};

}  // namespace ts3sim
