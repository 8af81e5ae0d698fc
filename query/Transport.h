// The byte stream under a client: raw TCP or a ServerQuery session inside SSH. Everything above
// it (reader, codec, errors, commands, traffic log) is the same code for both. Synchronous, on
// the caller's thread, under the client's operation lock; every wait bounded as TcpClient
// describes. Only Connected may be asked from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/Deadline.h"
#include "platform/SocketRead.h"
#include "platform/SocketShutdown.h"

namespace kestrin {

class Transport {
  public:
    virtual ~Transport() = default;

    // Open until this side closes it; a failure of a read or a write closes it. Reads a flag
    // of its own, never the connection's state, so that it is safe from any thread while
    // another closes the connection.
    bool Connected() const noexcept { return FOpen.load(std::memory_order_acquire); }
    // Bounds each wait for more bytes and each wait for room to write; 0 or less: no limit.
    virtual void SetReadTimeout(int32_t milliseconds) noexcept = 0;

    // Writes all of bytes. On failure, or when the peer takes nothing for a whole timeout, the
    // connection is closed (the peer may hold part of the line) and TNetworkError is raised;
    // what names the line in the message.
    virtual void Write(std::string_view bytes, std::string_view what) = 0;

    // Bytes received and not consumed yet.
    virtual std::string_view Buffered() const noexcept = 0;
    virtual void Consume(size_t count) noexcept = 0;
    // Adds what has already arrived to the buffered bytes, without waiting: one read of at
    // most a buffer's room (Received when it took bytes), or all of it. TimedOut when nothing
    // (more) was there; Closed or Failed when the peer ended the connection or it failed (it
    // stays open: the next Receive says so and closes it).
    virtual platform::ReceiveStatus TakeSomeArrived() = 0;
    platform::ReceiveStatus TakeArrived() {
        platform::ReceiveStatus status;
        while ((status = TakeSomeArrived()) == platform::ReceiveStatus::Received) {
        }
        return status;
    }
    // Waits for more bytes, at most the read timeout and at most until deadline. Anything but
    // Received (the wait passed, the peer closed, the connection failed) closes the
    // connection, so that late bytes can never be taken for the reply of a later command.
    virtual platform::ReceiveStatus Receive(
        platform::Clock::time_point deadline = platform::NoDeadline) = 0;
    // The same wait, with what arrives received straight into room rather than buffered; only
    // while nothing is buffered. The transport that cannot do so copies.
    virtual platform::ReceiveResult ReceiveInto(std::span<char> room,
                                                platform::Clock::time_point deadline) {
        const platform::ReceiveStatus status = Receive(deadline);
        if (status != platform::ReceiveStatus::Received) return {status, 0};
        const std::string_view buffered = Buffered();
        const size_t count = std::min(buffered.size(), room.size());
        std::copy_n(buffered.data(), count, room.data());
        Consume(count);
        return {status, count};
    }
    // Bytes taken out of the stream go back to its front, to be read again.
    virtual void PutBack(std::string_view bytes) = 0;
    // The socket to watch for bytes to read, for a wait that must not read them itself.
    virtual std::intptr_t WaitHandle() const noexcept = 0;

    // Logs in where the transport itself carries the login (SSH), and opens the query session
    // after it. False when the login is the query's own "login" command (raw TCP).
    virtual bool Authenticate(const std::string& /*user*/, const std::string& /*password*/) {
        return false;
    }

    virtual void Close() noexcept = 0;

    // Ends the connection's traffic both ways, from any thread: a read or a write blocked in
    // the thread that uses the transport fails at once. The handle stays open for Close.
    void Interrupt() noexcept {
        const std::lock_guard lock(FHandleMutex);
        if (FHandle != -1) platform::ShutDownSocket(FHandle);
    }

  protected:
    // handle: the socket under the transport, for Interrupt.
    void MarkOpen(std::intptr_t handle) noexcept {
        const std::lock_guard lock(FHandleMutex);
        FHandle = handle;
        FOpen.store(true, std::memory_order_release);
    }
    // Before the socket is closed: Interrupt must never reach a handle the system hands out
    // again.
    void MarkClosed() noexcept {
        const std::lock_guard lock(FHandleMutex);
        FHandle = -1;
        FOpen.store(false, std::memory_order_release);
    }

  private:
    std::atomic<bool> FOpen{false};
    std::mutex FHandleMutex;
    std::intptr_t FHandle = -1;
};

}  // namespace kestrin
