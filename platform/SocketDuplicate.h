// A second handle of a connected socket, for a library that takes a socket over and closes it
// itself (libssh), while the first handle is closed by its owner as ever.
#pragma once

#include <cstdint>

namespace kestrin::platform {

// The new handle, or -1 when the system refuses one.
std::intptr_t DuplicateSocket(std::intptr_t socket);

}  // namespace kestrin::platform
