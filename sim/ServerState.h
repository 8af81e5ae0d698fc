// What the server thread and the callers of QueryServer share: the handler, the transcript and
// the connection counts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/QueryHandler.h"
#include "sim/Reply.h"

namespace ts3sim {

class ServerState {
  public:
    ServerState(std::shared_ptr<QueryHandler> handler, Reply banner,
                std::function<void(std::size_t)> onConnectionEnded);

    // The reference stays good for as long as this object holds its share of the handler; a caller
    // that keeps it longer needs its own owner.
    QueryHandler& handler() { return *handler_; }
    const Reply& banner() const { return banner_; }

    void record(const std::string& line);
    std::vector<std::string> commands() const;
    bool waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearCommands();

    void connectionAccepted();
    void connectionEnded();
    std::size_t accepted() const;
    std::size_t ended() const;
    bool waitForEnded(std::size_t count, std::chrono::milliseconds timeout) const;

    // Set by the server: what a reply's restart asks it to do (server thread only).
    void setRestart(std::function<void(std::chrono::milliseconds)> restart) {
        restart_ = std::move(restart);
    }
    void restart(std::chrono::milliseconds downtime) {
        if (restart_) restart_(downtime);
    }

  private:
    std::shared_ptr<QueryHandler> handler_;
    const Reply banner_;
    const std::function<void(std::size_t)> onConnectionEnded_;
    std::function<void(std::chrono::milliseconds)> restart_;

    // Mutable so that the const members, such as commands(), can still lock it.
    mutable std::mutex mutex_;
    // Mutable too, because the const waits need to block on it.
    mutable std::condition_variable changed_;
    std::vector<std::string> commands_;
    std::size_t accepted_ = 0;
    std::size_t ended_ = 0;
};

}  // namespace ts3sim
