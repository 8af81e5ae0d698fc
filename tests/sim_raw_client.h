// A bare TCP client for testing the test server byte by byte, without the client library.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

using namespace std::chrono_literals;

class RawClient {
  public:
    explicit RawClient(std::uint16_t port, const std::string& host = "127.0.0.1") : socket_(io_) {
        socket_.connect({asio::ip::make_address(host), port});
    }

    void send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }

    // Reads until `done(received)` holds, the peer closes or `timeout` passes; returns all
    // bytes received so far (from this and earlier calls that did not hand them out).
    template <class Done>
    std::string readUntil(Done done, std::chrono::milliseconds timeout = 3s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!closed_ && !done(received_) && std::chrono::steady_clock::now() < deadline)
            readSome(deadline);
        return std::exchange(received_, {});
    }

    std::string readBytes(std::size_t count, std::chrono::milliseconds timeout = 3s) {
        return readUntil([count](const std::string& r) { return r.size() >= count; }, timeout);
    }

    // One complete reply: up to and including the LF CR that ends its error line.
    std::string readReply(std::chrono::milliseconds timeout = 3s) {
        return readUntil(
            [](const std::string& r) {
                if (r.size() < 2 || r.compare(r.size() - 2, 2, "\n\r") != 0) return false;
                return r.rfind("error", 0) == 0 || r.find("\n\rerror") != std::string::npos;
            },
            timeout);
    }

    // Everything that arrives within `window`.
    std::string readFor(std::chrono::milliseconds window) {
        return readUntil([](const std::string&) { return false; }, window);
    }

    std::string exchange(std::string_view command) {
        send(std::string(command) + "\n\r");
        return readReply();
    }

    bool closedByPeer() const { return closed_; }
    // Sizes of the individual reads so far.
    const std::vector<std::size_t>& readSizes() const { return readSizes_; }

  private:
    void readSome(std::chrono::steady_clock::time_point deadline) {
        char buffer[4096];
        socket_.async_read_some(asio::buffer(buffer),
                                [&](const asio::error_code& ec, std::size_t n) {
                                    if (ec) {
                                        closed_ = ec != asio::error::operation_aborted;
                                        return;
                                    }
                                    received_.append(buffer, n);
                                    readSizes_.push_back(n);
                                });
        io_.restart();
        io_.run_until(deadline);
        if (!io_.stopped()) {
            socket_.cancel();
            io_.restart();
            io_.run();
        }
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string received_;
    std::vector<std::size_t> readSizes_;
    bool closed_ = false;
};

}  // namespace simtest
