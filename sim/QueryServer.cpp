/*
 * Runs a test server on a thread of its own, where one io_context drives the acceptor, the raw
 * connections and the restart timer. The constructor listens first, so that the port is known,
 * then sets up the optional web and SSH endpoints and starts the thread last. From then on, other
 * threads reach the acceptor, the connection list and the numbering only by posting to the
 * io_context, as restart, the destructor and the SSH shells do. What was received and how many
 * connections came and went is kept in ServerState, which the query methods ask.
 */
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
    // Takes an IPv6 address in brackets, "[::1]", as well as a bare one.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // No name is looked up: localhost is fixed to the IPv4 loopback, and any other text must be a
    // numeric address, or make_address throws.
    if (host == "localhost") return asio::ip::address_v4::loopback();
    return asio::ip::make_address(host);
}

}  // namespace

struct QueryServer::Impl {
    // Declared first so that it goes last: pending handlers still own connections.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::shared_ptr<ServerState> state;
    // Weak, so that a connection lives only as long as its pending operations and not as long as
    // this list.
    std::vector<std::weak_ptr<Connection>> connections;  // server thread only
    // Shared with the web endpoint, so a number is never given to both a raw connection and a web
    // one.
    std::size_t lastId = 0;                              // server thread only
    std::uint16_t port = 0;
    std::thread thread;
    std::unique_ptr<WebEndpoint> web;
    asio::steady_timer restartTimer{io};
    asio::ip::tcp::endpoint listening;  // server thread only, once listening

    void listen(const ServerOptions& options) {
        open(asio::ip::tcp::endpoint(listenAddress(options.host), options.port));
        // With port 0 the system picks a free one. Reading the endpoint back gives the real
        // number, which a restart then binds again.
        listening = acceptor.local_endpoint();
        port = listening.port();
    }

    void open(const asio::ip::tcp::endpoint& endpoint) {
        acceptor.open(endpoint.protocol());
        // Lets the port be bound again after a restart while old connections still linger in the
        // system.
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        // Keeps an IPv6 listener from taking the IPv4 side of the port too.
        if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
        acceptor.bind(endpoint);
        acceptor.listen();
    }

    void accept() {
        acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            // Both tests are needed. A cancelled accept may be delivered when the acceptor is open
            // again, and going on would start a second loop; an accept that succeeded just before
            // the close arrives without an error but finds the acceptor closed. Other errors only
            // skip that client.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) startConnection(std::move(socket));
            accept();
        });
    }

    void startConnection(asio::ip::tcp::socket socket,
                         std::optional<std::string> sshUser = std::nullopt) {
        // Ended connections are cleared out here, with each new one, so the list does not keep
        // growing.
        std::erase_if(connections, [](const auto& c) { return c.expired(); });
        auto connection =
            std::make_shared<Connection>(std::move(socket), ++lastId, state, std::move(sshUser));
        connections.push_back(connection);
        state->connectionAccepted();
        connection->start();
    }

#if KESTRIN_SSH
    std::unique_ptr<SshEndpoint> ssh;

    // A query connection behind an SSH shell: a loopback pair whose one end is served as any
    // accepted connection, logged in already; the other end goes to the SSH endpoint.
    std::intptr_t openSshQuery(const std::string& user) {
        // This runs on a thread of the SSH endpoint, so the pair is made in a context of its own
        // and leaves io alone until the post below.
        asio::io_context local;
        asio::ip::tcp::acceptor pairAcceptor(local, {asio::ip::address_v4::loopback(), 0});
        asio::ip::tcp::socket near(local);
        // The connect completes against the listening queue before accept is called, so one thread
        // can do both in turn without blocking itself.
        near.connect(pairAcceptor.local_endpoint());
        asio::ip::tcp::socket far = pairAcceptor.accept();
        asio::error_code ignored;
        near.set_option(asio::ip::tcp::no_delay(true), ignored);
        const auto farHandle = far.release();
        // Starting a connection changes the list and the numbering, which belong to the server
        // thread. The bare handle crosses over and is bound to io there.
        asio::post(io, [this, farHandle, user] {
            asio::ip::tcp::socket socket(io);
            asio::error_code failed;
            socket.assign(asio::ip::tcp::v4(), farHandle, failed);
            if (!failed) startConnection(std::move(socket), user);
        });
        // Released, so the near end stays open when this function returns and belongs to the
        // caller.
        return static_cast<std::intptr_t>(near.release());
    }
#endif

    // Down for the time given: a connect is refused, as by a host whose server is not running;
    // then the same port listens again, for fresh sessions.
    void restart(std::chrono::milliseconds downtime) {
        const asio::ip::tcp::endpoint endpoint = listening;
        asio::error_code ignored;
        // Closed before the clients are dropped, so that one which reconnects at once is refused.
        acceptor.close(ignored);
        // The connection whose reply asked for the restart may be among them; the callback it is
        // running in keeps it alive meanwhile.
        for (auto& weak : connections)
            if (auto connection = weak.lock()) connection->drop();
        connections.clear();
        reopenAfter(endpoint, downtime);
    }

    void reopenAfter(const asio::ip::tcp::endpoint& endpoint, std::chrono::milliseconds pause) {
        // A second restart during the downtime moves the timer. That cancels the earlier wait,
        // which then returns with an error, so the port is opened by the later one.
        restartTimer.expires_after(pause);
        restartTimer.async_wait([this, endpoint](const asio::error_code& ec) {
            if (ec) return;
            try {
                open(endpoint);
                accept();
            } catch (const std::system_error&) {
                // The port is not free again yet; a real server would retry its bind too.
                asio::error_code ignored;
                // The failure may have come after the socket was opened; without closing it, the
                // next attempt would fail because the acceptor is already open. It tries again
                // every 20 ms until the port is free.
                acceptor.close(ignored);
                reopenAfter(endpoint, std::chrono::milliseconds(20));
            }
        });
    }

    void stop() {
        asio::error_code ignored;
        // Cancelled first, so that a pending restart does not open the port again.
        restartTimer.cancel();
        acceptor.close(ignored);
        for (auto& weak : connections)
            if (auto connection = weak.lock()) connection->abort();
        connections.clear();
        if (web) web->stop();
        // Whatever is still queued is dropped with the io_context.
        io.stop();
    }
};

QueryServer::QueryServer(std::shared_ptr<QueryHandler> handler, ServerOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->state = std::make_shared<ServerState>(
        std::move(handler), Reply{std::move(options.banner), std::move(options.bannerFault)},
        std::move(options.onConnectionEnded));
    // A bad address or a taken port throws here, before there is a thread to join.
    impl_->listen(options);
    impl_->state->setRestart(
        [impl = impl_.get()](std::chrono::milliseconds downtime) { impl->restart(downtime); });
    if (options.web) {
        // Numbered with the raw connections: the handler's sessions are keyed by the number.
        impl_->web =
            std::make_unique<WebEndpoint>(impl_->io, impl_->state, options.host, *options.web,
                                          [impl = impl_.get()] { return ++impl->lastId; });
    }
#if KESTRIN_SSH
    if (options.ssh) {
        // From here on the name means the shared state; the constructor's own handler was moved
        // into it above.
        auto handler = impl_->state;
        impl_->ssh = std::make_unique<SshEndpoint>(
            options.host, options.sshPort, *options.ssh,
            [handler](const std::string& user, const std::string& password) {
                return handler->handler().acceptsLogin(user, password);
            },
            [impl = impl_.get()](const std::string& user) {
                // A failure to make the pair is reported as -1 and not thrown into the SSH
                // endpoint.
                try {
                    return impl->openSshQuery(user);
                } catch (const std::exception&) {
                    return std::intptr_t(-1);
                }
            });
    }
#endif
    // Must come before the thread starts: run returns at once when the io_context has no work.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

QueryServer::~QueryServer() {
#if KESTRIN_SSH
    impl_->ssh.reset();  // its clients first: they still open query connections
#endif
    // Posted because the sockets and the list belong to the server thread. stop ends run, so the
    // join returns, and only then is Impl destroyed.
    asio::post(impl_->io, [impl = impl_.get()] { impl->stop(); });
    impl_->thread.join();
}

void QueryServer::restart(std::chrono::milliseconds downtime) {
    // Returns at once; the restart happens later on the server thread.
    asio::post(impl_->io, [impl = impl_.get(), downtime] { impl->restart(downtime); });
}

std::uint16_t QueryServer::port() const {
    // Set once before the thread starts and kept across restarts, so it can be read without a
    // lock.
    return impl_->port;
}

#if KESTRIN_SSH
const SshEndpoint* QueryServer::ssh() const {
    // Null when the options asked for no SSH; the server keeps ownership.
    return impl_->ssh.get();
}
#endif

const WebEndpoint* QueryServer::web() const {
    // Null without the web option, and valid only as long as the server.
    return impl_->web.get();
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
