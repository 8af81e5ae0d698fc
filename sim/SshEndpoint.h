// The test server's SSH endpoint, as a TeamSpeak server since 3.3 offers on port 10022: an RSA
// host key, password authentication, one session channel with a shell, and then the plain
// ServerQuery of a raw connection. A client that asks for a PTY gets a prompt after every
// answer, as a careful client never sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ts3sim {

struct SshOptions {
    // An OpenSSH private key file (RSA); empty: a fresh 2048-bit RSA key made at start.
    std::string hostKeyFile;
    // Bounds the handshake, the login and the opening of the shell of each client.
    int setupTimeoutMs = 10000;
    // Offer keyboard-interactive with one password prompt instead of password authentication.
    bool keyboardInteractive = false;
};

class SshEndpoint {
  public:
    // Decides a password login.
    using CheckLogin = std::function<bool(const std::string& user, const std::string& password)>;
    // Opens the query connection behind a shell for the logged-in user; gives back the native
    // handle of a connected socket whose other end the raw query serves. Called on the
    // endpoint's threads.
    using OpenQuery = std::function<std::intptr_t(const std::string& user)>;

    // Listens at once on host (an address, "localhost" for 127.0.0.1) and port (0: an
    // ephemeral one); throws std::system_error or std::runtime_error when it cannot.
    SshEndpoint(const std::string& host, std::uint16_t port, SshOptions options,
                CheckLogin checkLogin, OpenQuery openQuery);
    ~SshEndpoint();  // stops every client at once and joins
    SshEndpoint(const SshEndpoint&) = delete;
    SshEndpoint& operator=(const SshEndpoint&) = delete;

    std::uint16_t port() const;
    // The host key as OpenSSH shows it ("SHA256:..."), and its public half as a known_hosts
    // entry takes it ("ssh-rsa AAAA...").
    std::string fingerprint() const;
    std::string publicKey() const;

    // Authentication requests of any method received so far ("none" included).
    std::size_t authAttempts() const;
    std::size_t ptyRequests() const;
    // Clients that have ended, whether they got to the query or not.
    std::size_t clientsEnded() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ts3sim
