// Reading from a connected socket with a timeout on each wait: one system call per read in the
// usual case.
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

// Waits for bytes and takes what has arrived, up to size. timeoutMs must be the timeout last
// set with SetReceiveTimeout: it bounds the whole wait, also when a signal interrupts it.
ReceiveResult ReceiveSome(std::intptr_t socket, char* buffer, size_t size, int32_t timeoutMs);

// Takes what has arrived, up to size, without waiting: TimedOut when nothing has.
ReceiveResult ReceiveAvailable(std::intptr_t socket, char* buffer, size_t size);

}  // namespace kestrin::platform
