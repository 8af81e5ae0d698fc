// Decides what the test server answers to each command line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "sim/Reply.h"

namespace ts3sim {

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

    // Over SSH the login is the SSH password authentication, before any connection exists;
    // the connection opened behind it then starts logged in as `user`.
    virtual bool acceptsLogin(const std::string& /*user*/, const std::string& /*password*/) {
        return true;
    }
    virtual void connectionAuthenticated(std::size_t /*connection*/, const std::string& /*user*/) {}
};

// A handler made of one function.
std::shared_ptr<QueryHandler> makeHandler(std::function<Reply(const std::string& line)> answer);

}  // namespace ts3sim
