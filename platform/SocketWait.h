// Waiting for a socket to become readable or writable, bounded by a deadline that a signal
// does not stretch. For a socket that another library reads and writes (libssh).
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrin::platform {

enum class WaitStatus { Ready, TimedOut, Failed };

// Waits until the socket can be read (or written, with forWrite) or the deadline passes; a
// deadline of time_point::max() waits without limit.
WaitStatus WaitForSocket(std::intptr_t socket, bool forWrite,
                         std::chrono::steady_clock::time_point deadline);

}  // namespace kestrin::platform
