// Reading from a connected socket with a timeout on each wait: one system call per read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin::platform {

// Bounds every later ReceiveSome on the socket (its native handle); 0 or less: no limit.
// False when the system refuses the setting.
bool SetReceiveTimeout(std::intptr_t socket, int32_t timeoutMs);

enum class ReceiveStatus { Received, Closed, TimedOut, Failed };

struct ReceiveResult {
    ReceiveStatus Status;
    size_t Count;  // bytes received, with Received
};

// Waits for bytes, at most the receive timeout, and takes what has arrived, up to size.
ReceiveResult ReceiveSome(std::intptr_t socket, char* buffer, size_t size);

}  // namespace kestrin::platform
