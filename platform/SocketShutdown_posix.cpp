/*
 * Shuts down both directions and ignores the result; the descriptor stays open.
 */
#include "SocketShutdown.h"

#include <sys/socket.h>

namespace kestrin::platform {

void ShutDownSocket(std::intptr_t socket) noexcept {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

}  // namespace kestrin::platform
