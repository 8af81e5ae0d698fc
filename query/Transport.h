// The byte stream under a client: raw TCP or a ServerQuery session inside SSH. Everything above
// it (framing, codec, errors, commands, traffic log) is the same code for both. Synchronous, on
// the caller's thread; every wait bounded as TcpClient describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SocketRead.h"

namespace kestrin {

class Transport {
  public:
    virtual ~Transport() = default;

    virtual bool Connected() const noexcept = 0;
    // Bounds each wait for more bytes and each wait for room to write; 0 or less: no limit.
    virtual void SetReadTimeout(int32_t milliseconds) noexcept = 0;

    // Writes all of bytes. On failure, or when the peer takes nothing for a whole timeout, the
    // connection is closed (the peer may hold part of the line) and TNetworkError is raised;
    // what names the line in the message.
    virtual void Write(std::string_view bytes, std::string_view what) = 0;

    // Bytes received and not consumed yet.
    virtual std::string_view Buffered() const noexcept = 0;
    virtual void Consume(size_t count) noexcept = 0;
    // Adds what has already arrived to the buffered bytes, without waiting.
    virtual void TakeWaiting() = 0;
    // Waits for more bytes, at most the read timeout and, when waitLimitMs is above 0, at most
    // that. Anything but Received (the wait passed, the peer closed, the connection failed)
    // closes the connection, so that late bytes can never be taken for the reply of a later
    // command; with OnTimeout::Keep, a wait that merely passed leaves it open (waiting for
    // events, where no reply is owed).
    enum class OnTimeout { Close, Keep };
    virtual platform::ReceiveStatus Receive(int32_t waitLimitMs = 0,
                                            OnTimeout onTimeout = OnTimeout::Close) = 0;

    // Logs in where the transport itself carries the login (SSH), and opens the query session
    // after it. False when the login is the query's own "login" command (raw TCP).
    virtual bool Authenticate(const std::string& /*user*/, const std::string& /*password*/) {
        return false;
    }

    virtual void Close() noexcept = 0;
};

}  // namespace kestrin
