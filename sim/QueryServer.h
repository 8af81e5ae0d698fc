// A ServerQuery test server on its own thread: sends the banner, reads command lines, records
// them and sends whatever its handler answers, misbehaviours included.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/QueryHandler.h"
#include "sim/Reply.h"
#include "sim/WebEndpoint.h"
#if KESTRIN_SSH
#include "sim/SshEndpoint.h"
#endif

namespace ts3sim {

// «TS3» LF CR, then the welcome line, as a real server greets every connection.
extern const std::string_view kStandardBanner;

struct ServerOptions {
    std::string host = "127.0.0.1";  // "127.0.0.1", "::1" (brackets allowed) or "localhost"
    std::uint16_t port = 0;          // 0: an ephemeral port; port() tells which
    std::string banner = std::string(kStandardBanner);  // sent on connect; empty: none
    Fault bannerFault;  // disturbs the banner as it would a reply (CloseWithoutReply: hang up)
    // Called on the server thread whenever a connection has ended, with the number ended so far.
    std::function<void(std::size_t endedConnections)> onConnectionEnded;
    // Set: WebQuery endpoints too (HTTP, HTTPS), answered by the same handler.
    std::optional<WebOptions> web;
#if KESTRIN_SSH
    // Set: an SSH endpoint too, on sshPort (0: ephemeral), whose logins the handler decides
    // and whose shells get the same query as a raw connection.
    std::optional<SshOptions> ssh;
    std::uint16_t sshPort = 0;
#endif
};

// Listens as soon as it is constructed (throws std::system_error when it cannot) and serves
// until destroyed. Several connections may be open at once; each is read line by line and its
// replies go out in order. A line ends at LF; a CR right before or after the LF belongs to the
// line end. All public members are safe to call from any thread.
class QueryServer {
  public:
    explicit QueryServer(std::shared_ptr<QueryHandler> handler, ServerOptions options = {});
    ~QueryServer();  // stops and joins, even while a client is connected or a reply is paused
    QueryServer(const QueryServer&) = delete;
    QueryServer& operator=(const QueryServer&) = delete;

    std::uint16_t port() const;
    // The instance restarts: every connection on the raw port (and every query behind an SSH
    // shell) is dropped at once, the port refuses connections for `downtime`, then listens
    // again; the handler sees each dropped connection closed, so sessions start afresh.
    // Returns at once; a reply's restartFor does the same after the reply is out.
    void restart(std::chrono::milliseconds downtime);
#if KESTRIN_SSH
    // The SSH endpoint, when the options asked for one; nullptr otherwise.
    const SshEndpoint* ssh() const;
#endif

    // The WebQuery endpoints, when the options asked for them; nullptr otherwise.
    const WebEndpoint* web() const;

    // Every command line received so far, over all connections, exactly as received.
    std::vector<std::string> commands() const;
    // Waits until at least `count` lines were received; false on timeout.
    bool waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearCommands();

    std::size_t connectionsAccepted() const;
    std::size_t connectionsEnded() const;
    bool waitForConnectionsEnded(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ts3sim
