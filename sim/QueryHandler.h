// Decides what the test server answers to each command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/Reply.h"

namespace ts3sim {

// The virtual server a WebQuery request names in its path: none ("/{command}"), one by id
// ("/{sid}/{command}") or one by port ("/byport/{port}/{command}").
struct WebTarget {
    enum class Kind { Instance, ServerId, ServerPort };
    Kind kind = Kind::Instance;
    std::int64_t number = 0;
};

// What the API key of a WebQuery request allows for its command.
enum class KeyCheck { Accepted, Unknown, Insufficient };

// All calls come from the server's own thread, one at a time, except acceptsLogin, which the
// SSH endpoint's threads call. Connections are numbered from 1
// in the order they were accepted.
class QueryHandler {
  public:
    virtual ~QueryHandler() = default;
    virtual void connectionOpened(std::size_t /*connection*/) {}
    // `line` is the command exactly as received, without its line end.
    virtual Reply handle(std::size_t connection, const std::string& line) = 0;
    virtual void connectionClosed(std::size_t /*connection*/) {}
    // Right after connectionOpened, with the peer's address ("127.0.0.1", "::1"): a reply sent
    // in place of the banner, after which the connection is closed (a banned host), or nothing
    // to go on. SSH shells and WebQuery requests are not asked.
    virtual std::optional<Reply> admit(std::size_t /*connection*/, const std::string& /*host*/) {
        return std::nullopt;
    }

    // Over SSH the login is the SSH password authentication, before any connection exists;
    // the connection opened behind it then starts logged in as `user`.
    virtual bool acceptsLogin(const std::string& /*user*/, const std::string& /*password*/) {
        return true;
    }
    virtual void connectionAuthenticated(std::size_t /*connection*/, const std::string& /*user*/) {}

    // Over WebQuery every request carries an API key instead of a login, and names its virtual
    // server in its path instead of a "use"; `line` is its command as the raw query would
    // carry it. By default any key is accepted and the line answered as any other.
    virtual KeyCheck checkApiKey(const std::string& /*key*/, const std::string& /*command*/) {
        return KeyCheck::Accepted;
    }
    virtual Reply handleWeb(std::size_t connection, const WebTarget& /*target*/,
                            const std::string& line) {
        return handle(connection, line);
    }
};

// A handler made of one function.
std::shared_ptr<QueryHandler> makeHandler(std::function<Reply(const std::string& line)> answer);

}  // namespace ts3sim
