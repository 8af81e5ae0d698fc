// The client's TCP connection. One deadline model for every step: resolving and connecting
// together within the connect timeout, every wait for bytes to read and for room to write
// within the read timeout, each measured on the steady clock and kept when a signal interrupts
// the wait. Synchronous, on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "platform/SocketRead.h"
#include "query/Transport.h"

namespace kestrin {

class TcpClient final : public Transport {
  public:
    // Connects at once, over IPv6 when ipv6 is set (host may then be written in brackets),
    // over IPv4 otherwise, within connectTimeout (0 or less: no limit). Raises TNetworkError
    // naming host, port and the system's reason.
    TcpClient(const std::string& host, uint16_t port, bool ipv6,
              std::chrono::milliseconds connectTimeout);
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // The byte stream as Transport describes it.
    bool Connected() const noexcept override;
    void SetReadTimeout(int32_t milliseconds) noexcept override;
    void Write(std::string_view bytes, std::string_view what) override;
    std::string_view Buffered() const noexcept override;
    void Consume(size_t count) noexcept override;
    void TakeWaiting() override;
    platform::ReceiveStatus Receive(int32_t waitLimitMs = 0,
                                    OnTimeout onTimeout = OnTimeout::Close) override;
    void Close() noexcept override;

    // Hands the connection to the caller as a native socket handle of its own, which the
    // caller closes; the client is closed after it. -1 when the system gives no handle.
    std::intptr_t Release();

  private:
    std::intptr_t Handle() const noexcept;

    struct Impl;
    std::unique_ptr<Impl> FImpl;
    int32_t FReadTimeout = -2;
};

// Why a wait that did not receive anything ended, as a TTimeoutError tells it.
TTimeoutCause CauseOf(platform::ReceiveStatus status) noexcept;

}  // namespace kestrin
