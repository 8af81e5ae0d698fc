// Waiting for a socket to become readable or writable, bounded by a deadline that a signal
// does not stretch: for a socket that another library reads and writes (libssh), for room to
// write, and for a wait for events that another thread can end early.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrin::platform {

class Waker;

enum class WaitStatus { Ready, TimedOut, Failed, Woken };

// Waits until the socket can be read (or written, with forWrite) or the deadline passes; a
// deadline of NoDeadline waits without limit.
WaitStatus WaitForSocket(std::intptr_t socket, bool forWrite,
                         std::chrono::steady_clock::time_point deadline);

// Waits until the socket can be read, the waker is woken (Woken), or the deadline passes.
WaitStatus WaitForSocketOrWaker(std::intptr_t socket, const Waker& waker,
                                std::chrono::steady_clock::time_point deadline);

}  // namespace kestrin::platform
