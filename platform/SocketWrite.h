// Writing to a connected socket, each wait for room bounded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin::platform {

enum class SendStatus { Sent, TimedOut, Failed };

struct SendResult {
    SendStatus Status;
    int Error;  // the system's error code, with Failed
};

// Hands all of data to the connection. Each wait for the peer to take more may last at most
// timeoutMs (0 or less: no limit), signals notwithstanding. A closed peer is Failed, never a
// signal that ends the process.
SendResult SendAll(std::intptr_t socket, const char* data, size_t size, int32_t timeoutMs);

}  // namespace kestrin::platform
