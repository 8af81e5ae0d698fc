// One accepted client of the test server. Lives on the server thread only.
#pragma once

#include <array>
#include <asio.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "sim/SendPlan.h"
#include "sim/ServerState.h"

namespace ts3sim {

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // sshUser: the connection serves an SSH shell whose login already succeeded.
    Connection(asio::ip::tcp::socket socket, std::size_t id, std::shared_ptr<ServerState> state,
               std::optional<std::string> sshUser = std::nullopt);

    void start();
    // Drops the connection at once, without telling the handler (the server is stopping).
    void abort();
    // Drops the connection at once, as an instance that goes down does; the handler is told.
    void drop();

  private:
    bool takeLine(std::string& line);
    void nextLine();
    void readMore();
    void answer(const std::string& line);
    void runStep(std::size_t index);
    void writeStep(std::size_t index);
    void planDone();
    void closeGracefully();
    void drain();
    void finish();

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    const std::size_t id_;
    std::shared_ptr<ServerState> state_;
    const std::optional<std::string> sshUser_;

    std::array<char, 4096> readBuffer_{};
    std::string input_;
    bool crMayFollow_ = false;  // the last line ended at LF; a CR right after it is its end too
    SendPlan plan_;
    std::optional<std::chrono::milliseconds> restartAfterPlan_;
    bool finished_ = false;
    bool aborted_ = false;
};

}  // namespace ts3sim
