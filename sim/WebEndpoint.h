// The test server's WebQuery endpoints, as a TeamSpeak server since 3.12 offers them on ports
// 10080 (HTTP) and 10443 (HTTPS): HTTP/1.1 with keep-alive, every request answered from the
// same handler (the Simulator) as the raw port, the key checked first, the scenario's faults
// applied to the HTTP response. Lives on the QueryServer's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace asio {
class io_context;
}

namespace ts3sim {

class ServerState;

struct WebOptions {
    std::optional<std::uint16_t> httpPort;   // set: an HTTP endpoint on it (0: ephemeral)
    std::optional<std::uint16_t> httpsPort;  // set: an HTTPS endpoint too (needs the files below)
    std::string certificateFile;             // PEM: the server's certificate, then its chain
    std::string privateKeyFile;              // PEM
    // Bounds each client's TLS handshake.
    std::chrono::milliseconds setupTimeout{10000};
};

// One request as it arrived: what a test checks to see where the key went.
struct WebRequestRecord {
    bool tls = false;
    std::size_t connection = 0;
    std::string method;
    std::string target;      // path and query string, as sent
    bool keyHeader = false;  // an x-api-key header came with it (its value is never kept)
    bool keyInUrl = false;   // an api-key query parameter came with it
    std::string body;

    // «POST /7/sendtextmessage x-api-key: *** {...}», the key masked.
    std::string text() const;
};

class WebEndpoint {
  public:
    // Listens at once; throws std::system_error, or std::runtime_error for certificate files
    // that cannot be used. nextConnection numbers each accepted connection.
    WebEndpoint(asio::io_context& io, std::shared_ptr<ServerState> state, const std::string& host,
                const WebOptions& options, std::function<std::size_t()> nextConnection);
    ~WebEndpoint();
    WebEndpoint(const WebEndpoint&) = delete;
    WebEndpoint& operator=(const WebEndpoint&) = delete;

    // Closes the listeners and every connection; on the server thread.
    void stop();

    // 0 for an endpoint not asked for.
    std::uint16_t httpPort() const;
    std::uint16_t httpsPort() const;
    // The HTTPS certificate's SHA-256 fingerprint as OpenSSL prints it ("AB:CD:..."); empty
    // without HTTPS.
    std::string fingerprint() const;

    // Safe from any thread.
    std::vector<WebRequestRecord> requests() const;
    std::size_t httpConnections() const;
    std::size_t httpsConnections() const;
    // TLS handshakes that succeeded.
    std::size_t tlsHandshakes() const;

    struct Impl;  // shared with the connections

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace ts3sim
