#include "SocketWrite.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>

namespace kestrin::platform {

// A blocking send bounded by the socket's send timeout; Windows has no SIGPIPE to avoid.
SendResult SendAll(std::intptr_t socket, const char* data, size_t size, int32_t timeoutMs) {
    const SOCKET s = static_cast<SOCKET>(socket);
    const DWORD limit = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;  // zero: no limit
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                     sizeof limit) != 0)
        return {SendStatus::Failed, ::WSAGetLastError()};
    while (size > 0) {
        const int n = ::send(s, data, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int error = ::WSAGetLastError();
        if (error == WSAETIMEDOUT) return {SendStatus::TimedOut, 0};
        return {SendStatus::Failed, error};
    }
    return {SendStatus::Sent, 0};
}

}  // namespace kestrin::platform
