// The client's TCP connection: a blocking connect, whole-line writes, and reads with a
// timeout on each wait for more bytes. Synchronous, on the caller's thread, no threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrin {

class TcpClient {
  public:
    // Connects at once, over IPv6 when ipv6 is set (host may then be written in brackets),
    // over IPv4 otherwise. Raises TNetworkError naming host, port and the system's reason.
    TcpClient(const std::string& host, uint16_t port, bool ipv6);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool Connected() const noexcept;
    // Bounds each wait for more bytes; 0 or less waits without limit.
    void SetReadTimeout(int32_t milliseconds) noexcept;

    // Writes all of bytes. On failure the connection is closed (the peer may hold part of
    // the line) and TNetworkError is raised; what names the line in the message.
    void Write(std::string_view bytes, std::string_view what);

    // Bytes received and not consumed yet.
    std::string_view Buffered() const noexcept;
    void Consume(size_t count) noexcept;
    // Waits for more bytes, at most the read timeout and, when waitLimitMs is above 0, at most
    // that. False when the wait passed, the peer closed, or the socket failed; the connection
    // is then closed, so that late bytes can never be taken for the reply of a later command.
    bool Receive(int32_t waitLimitMs = 0);

    void Close() noexcept;

  private:
    std::intptr_t Handle() const noexcept;

    struct Impl;
    std::unique_ptr<Impl> FImpl;
    int32_t FReadTimeout = -2;
};

}  // namespace kestrin
