#include "sim/QueryServer.h"

#include <asio.hpp>
#include <thread>
#include <utility>

#include "sim/Connection.h"
#include "sim/ServerState.h"

namespace ts3sim {

const std::string_view kStandardBanner =
    "TS3\n\r"
    "Welcome to the TeamSpeak 3 ServerQuery interface, type \"help\" for a list of commands and "
    "\"help <command>\" for information on a specific command.\n\r";

namespace {

asio::ip::address listenAddress(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost") return asio::ip::address_v4::loopback();
    return asio::ip::make_address(host);
}

}  // namespace

struct QueryServer::Impl {
    // Declared first so that it goes last: pending handlers still own connections.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::shared_ptr<ServerState> state;
    std::vector<std::weak_ptr<Connection>> connections;  // server thread only
    std::size_t lastId = 0;                              // server thread only
    std::uint16_t port = 0;
    std::thread thread;

    void listen(const ServerOptions& options) {
        asio::ip::tcp::endpoint endpoint(listenAddress(options.host), options.port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
    }

    void accept() {
        acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) startConnection(std::move(socket));
            accept();
        });
    }

    void startConnection(asio::ip::tcp::socket socket) {
        std::erase_if(connections, [](const auto& c) { return c.expired(); });
        auto connection = std::make_shared<Connection>(std::move(socket), ++lastId, state);
        connections.push_back(connection);
        state->connectionAccepted();
        connection->start();
    }

    void stop() {
        asio::error_code ignored;
        acceptor.close(ignored);
        for (auto& weak : connections)
            if (auto connection = weak.lock()) connection->abort();
        connections.clear();
        // Whatever is still queued is dropped with the io_context.
        io.stop();
    }
};

QueryServer::QueryServer(std::shared_ptr<QueryHandler> handler, ServerOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->state = std::make_shared<ServerState>(
        std::move(handler), Reply{std::move(options.banner), std::move(options.bannerFault)},
        std::move(options.onConnectionEnded));
    impl_->listen(options);
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

QueryServer::~QueryServer() {
    asio::post(impl_->io, [impl = impl_.get()] { impl->stop(); });
    impl_->thread.join();
}

std::uint16_t QueryServer::port() const {
    return impl_->port;
}

std::vector<std::string> QueryServer::commands() const {
    return impl_->state->commands();
}

bool QueryServer::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->state->waitForCommands(count, timeout);
}

void QueryServer::clearCommands() {
    impl_->state->clearCommands();
}

std::size_t QueryServer::connectionsAccepted() const {
    return impl_->state->accepted();
}

std::size_t QueryServer::connectionsEnded() const {
    return impl_->state->ended();
}

bool QueryServer::waitForConnectionsEnded(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
    return impl_->state->waitForEnded(count, timeout);
}

}  // namespace ts3sim
