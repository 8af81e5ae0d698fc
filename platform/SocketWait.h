// Waiting for a socket to become readable, with a timeout: one system call, no timer queue.
#pragma once

#include <cstdint>

namespace kestrin::platform {

enum class WaitResult { Readable, TimedOut, Failed };

// socket is the native handle; timeoutMs of 0 or less waits without limit. A socket whose peer
// closed counts as readable (the read then finds the end).
WaitResult WaitReadable(std::intptr_t socket, int32_t timeoutMs);

}  // namespace kestrin::platform
