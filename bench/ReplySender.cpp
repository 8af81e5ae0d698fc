/*
 * Runs a server on one background thread that sends a fixed reply for every request. The
 * constructor binds and listens before it starts the thread, so a client can connect as soon as it
 * returns. Serve takes one connection at a time and AnswerEveryRequest stays with it until a read
 * or write fails, so the destructor, which joins the thread, waits for the current client to
 * close.
 */
#include "bench/ReplySender.h"

#include <asio.hpp>
#include <atomic>
#include <string>
#include <thread>

namespace kestrin::bench {

struct ReplySender::Impl {
    Impl(std::string_view reply, std::string_view greeting, std::string_view requestEnd)
        : Reply(reply), Greeting(greeting), RequestEnd(requestEnd) {
        Acceptor.open(asio::ip::tcp::v4());
        // Port 0 lets the system pick a free one, which Port() reads back from the acceptor.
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
            if (!Greeting.empty())
                asio::write(socket, asio::buffer(Greeting.data(), Greeting.size()), ec);
            if (!ec) AnswerEveryRequest(socket);
        }
    }

    // Every RequestEnd received ends a request; the reply goes out whole before the next is
    // read.
    void AnswerEveryRequest(asio::ip::tcp::socket& socket) {
        char buffer[4096];
        std::string seen;  // what may begin a RequestEnd that the next read completes
        for (;;) {
            asio::error_code ec;
            const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
            if (ec) return;
            seen.append(buffer, n);
            for (std::size_t at = seen.find(RequestEnd); at != std::string::npos;
                 at = seen.find(RequestEnd)) {
                seen.erase(0, at + RequestEnd.size());
                asio::write(socket, asio::buffer(Reply.data(), Reply.size()), ec);
                if (ec) return;
            }
            // Keeps one byte less than RequestEnd, the most that can still begin one: with a
            // four-byte end, 10 leftover bytes shrink to the last 3.
            if (seen.size() >= RequestEnd.size())
                seen.erase(0, seen.size() - RequestEnd.size() + 1);
        }
    }

    // Views, not copies: the bytes behind all three must live as long as the thread serves them.
    const std::string_view Reply;
    const std::string_view Greeting;
    const std::string_view RequestEnd;
    asio::io_context Io;
    asio::ip::tcp::acceptor Acceptor{Io};
    std::atomic<bool> Stopping{false};
    std::thread Thread;
};

ReplySender::ReplySender(std::string_view reply, std::string_view greeting,
                         std::string_view requestEnd)
    : FImpl(std::make_unique<Impl>(reply, greeting, requestEnd)) {}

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
