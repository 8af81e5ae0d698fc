#include "bench/ReplySender.h"

#include <asio.hpp>
#include <atomic>
#include <string>
#include <thread>

namespace kestrin::bench {

namespace {
// The greeting line alone: a client says nothing before it.
constexpr std::string_view Greeting = "TS3\n\r";
}  // namespace

struct ReplySender::Impl {
    explicit Impl(std::string_view reply) : Reply(reply) {
        Acceptor.open(asio::ip::tcp::v4());
        Acceptor.bind({asio::ip::address_v4::loopback(), 0});
        Acceptor.listen();
        Thread = std::thread([this] { Serve(); });
    }

    void Serve() {
        while (!Stopping) {
            asio::ip::tcp::socket socket(Io);
            asio::error_code ec;
            Acceptor.accept(socket, ec);
            if (ec || Stopping) return;
            socket.set_option(asio::ip::tcp::no_delay(true), ec);
            asio::write(socket, asio::buffer(Greeting.data(), Greeting.size()), ec);
            if (!ec) AnswerEveryLine(socket);
        }
    }

    // Every LF received ends a command line; the reply goes out whole before the next is read.
    void AnswerEveryLine(asio::ip::tcp::socket& socket) {
        char buffer[4096];
        for (;;) {
            asio::error_code ec;
            const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
            if (ec) return;
            for (std::size_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') continue;
                asio::write(socket, asio::buffer(Reply.data(), Reply.size()), ec);
                if (ec) return;
            }
        }
    }

    const std::string_view Reply;
    asio::io_context Io;
    asio::ip::tcp::acceptor Acceptor{Io};
    std::atomic<bool> Stopping{false};
    std::thread Thread;
};

ReplySender::ReplySender(std::string_view reply) : FImpl(std::make_unique<Impl>(reply)) {}

ReplySender::~ReplySender() {
    // A connection of our own wakes the blocking accept, which then sees the stop.
    FImpl->Stopping = true;
    asio::io_context io;
    asio::ip::tcp::socket wake(io);
    asio::error_code ignored;
    wake.connect({asio::ip::address_v4::loopback(), Port()}, ignored);
    FImpl->Thread.join();
}

std::uint16_t ReplySender::Port() const {
    return FImpl->Acceptor.local_endpoint().port();
}

}  // namespace kestrin::bench
