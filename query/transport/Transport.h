// The byte stream under a client: raw TCP or a ServerQuery session inside SSH. It only moves
// bytes: no buffer of its own, no protocol; the conversation above it is the same for both.
// Synchronous, on the caller's thread, under the client's operation lock; every wait bounded.
// Only Connected and Interrupt may be called from any thread.
#pragma once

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

enum class WriteStatus { Written, TimedOut, Failed, NotOpen };

struct WriteResult {
    WriteStatus Status = WriteStatus::Written;
    std::string Reason;  // with Failed: the system's or the library's words
};

// A read's deadline that asks for no wait: only what has arrived already.
inline constexpr platform::Clock::time_point Immediately = platform::Clock::time_point::min();

class Transport {
  public:
    virtual ~Transport() = default;

    // Open until this side closes it. Reads a flag
    // of its own, never the connection's state, so that it is safe from any thread while
    // another closes the connection.
    bool Connected() const noexcept { return FOpen.load(std::memory_order_acquire); }
    // Bounds each wait for room to write, and each read whose deadline is no sooner; 0 or
    // less: no limit.
    virtual void SetReadTimeout(int32_t milliseconds) noexcept = 0;

    // Writes all of bytes, each wait for room bounded by the read timeout. Anything but
    // Written leaves the peer with part of the line, perhaps: the caller closes.
    virtual WriteResult WriteAll(std::string_view bytes) = 0;
    // Reads what has arrived into room, waiting for it until deadline at most (Immediately:
    // not at all; TimedOut when nothing has). The connection stays open whatever the outcome:
    // its owner decides.
    virtual platform::ReceiveResult ReadSome(std::span<char> room,
                                             platform::Clock::time_point deadline) = 0;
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
