#include "SocketRead.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>

namespace kestrin::platform {

namespace {

int Chunk(size_t size) {
    return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

}  // namespace

bool SetReceiveTimeout(std::intptr_t socket, int32_t timeoutMs) {
    const DWORD limit = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;  // zero: no limit
    return ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO,
                        reinterpret_cast<const char*>(&limit), sizeof limit) == 0;
}

// Windows has no signals that cut a wait short: the receive timeout alone bounds it. After a
// timeout Windows leaves the socket in an undefined state; the client closes it then.
ReceiveResult ReceiveSome(std::intptr_t socket, char* buffer, size_t size, int32_t /*timeoutMs*/) {
    const int n = ::recv(static_cast<SOCKET>(socket), buffer, Chunk(size), 0);
    if (n > 0) return {ReceiveStatus::Received, static_cast<size_t>(n)};
    if (n == 0) return {ReceiveStatus::Closed, 0};
    if (::WSAGetLastError() == WSAETIMEDOUT) return {ReceiveStatus::TimedOut, 0};
    return {ReceiveStatus::Failed, 0};
}

// Only what the socket reports as waiting is taken, so the blocking recv returns at once.
ReceiveResult ReceiveAvailable(std::intptr_t socket, char* buffer, size_t size) {
    u_long waiting = 0;
    if (::ioctlsocket(static_cast<SOCKET>(socket), FIONREAD, &waiting) != 0)
        return {ReceiveStatus::Failed, 0};
    if (waiting == 0) return {ReceiveStatus::TimedOut, 0};
    const int n =
        ::recv(static_cast<SOCKET>(socket), buffer, Chunk(std::min<size_t>(size, waiting)), 0);
    if (n > 0) return {ReceiveStatus::Received, static_cast<size_t>(n)};
    if (n == 0) return {ReceiveStatus::Closed, 0};
    return {ReceiveStatus::Failed, 0};
}

}  // namespace kestrin::platform
