/*
 * Shuts down both directions and ignores the result; the handle stays open.
 */
#include "SocketShutdown.h"

#include <winsock2.h>

namespace kestrin::platform {

void ShutDownSocket(std::intptr_t socket) noexcept {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

}  // namespace kestrin::platform
