#include "SocketDuplicate.h"

#include <winsock2.h>

namespace kestrin::platform {

std::intptr_t DuplicateSocket(std::intptr_t socket) {
    WSAPROTOCOL_INFOW info{};
    if (::WSADuplicateSocketW(static_cast<SOCKET>(socket), ::GetCurrentProcessId(), &info) != 0)
        return -1;
    // Not overlapped: the copy is read and written with plain blocking calls.
    const SOCKET copy =
        ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    return copy == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(copy);
}

}  // namespace kestrin::platform
