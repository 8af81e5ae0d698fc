#include "SocketRead.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace kestrin::platform {

bool SetReceiveTimeout(std::intptr_t socket, int32_t timeoutMs) {
    timeval limit{};  // zero: no limit
    if (timeoutMs > 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    }
    return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) ==
           0;
}

ReceiveResult ReceiveSome(std::intptr_t socket, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
        if (n > 0) return {ReceiveStatus::Received, static_cast<size_t>(n)};
        if (n == 0) return {ReceiveStatus::Closed, 0};
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReceiveStatus::TimedOut, 0};
        // A signal is no reason to give up; the wait starts over, which can only lengthen it.
        if (errno != EINTR) return {ReceiveStatus::Failed, 0};
    }
}

}  // namespace kestrin::platform
