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

#include "platform/SocketRead.h"
#include "query/transport/Transport.h"

namespace kestrin {

class TcpClient final : public Transport {
  public:
    // Connects at once to host (an IPv6 address in brackets goes over IPv6, anything else
    // over IPv4) within connectTimeout (0 or less: no limit). Throws the failure ResolveFailed
    // or ConnectFailed, naming host, port and the reason.
    TcpClient(const std::string& host, uint16_t port, std::chrono::milliseconds connectTimeout);
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // The byte stream as Transport describes it.
    void SetReadTimeout(int32_t milliseconds) noexcept override;
    WriteResult WriteAll(std::string_view bytes) override;
    platform::ReceiveResult ReadSome(std::span<char> room,
                                     platform::Clock::time_point deadline) override;
    std::intptr_t WaitHandle() const noexcept override;
    void Close() noexcept override;

    // Hands the connection to the caller as a native socket handle of its own, which the
    // caller closes; the client is closed after it. -1 when the system gives no handle.
    std::intptr_t Release();

  private:
    std::intptr_t Handle() const noexcept;

    struct AsioSocket;
    std::unique_ptr<AsioSocket> FSocket;
    int32_t FReadTimeout = platform::NoLimit;
};

}  // namespace kestrin
