#include "SocketRead.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "Deadline.h"

namespace kestrin::platform {

namespace {

ReceiveResult Outcome(ssize_t n) {
    if (n > 0) return {ReceiveStatus::Received, static_cast<size_t>(n)};
    if (n == 0) return {ReceiveStatus::Closed, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReceiveStatus::TimedOut, 0};
    return {ReceiveStatus::Failed, 0};
}

// The rest of a wait that a signal cut short: poll for what is left of the time, then take
// the bytes without waiting. A further signal goes on with the time that is left then.
ReceiveResult WaitOut(int socket, char* buffer, size_t size, Clock::time_point deadline) {
    for (;;) {
        const int32_t waitMs = MillisecondsLeft(deadline);
        if (waitMs == 0) return {ReceiveStatus::TimedOut, 0};
        pollfd ready{socket, POLLIN, 0};
        const int r = ::poll(&ready, 1, waitMs);
        if (r == 0) return {ReceiveStatus::TimedOut, 0};
        if (r < 0) {
            if (errno == EINTR) continue;
            return {ReceiveStatus::Failed, 0};
        }
        const ssize_t n = ::recv(socket, buffer, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return Outcome(n);
    }
}

}  // namespace

bool SetReceiveTimeout(std::intptr_t socket, int32_t timeoutMs) {
    timeval limit{};  // zero: no limit
    if (timeoutMs > 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    }
    return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) ==
           0;
}

// The receive timeout bounds the blocking recv. A signal ends that wait early with EINTR, and
// starting it over would grant the full timeout again (a periodic timer could stretch it
// without end), so the rest is waited against the deadline.
ReceiveResult ReceiveSome(std::intptr_t socket, char* buffer, size_t size, int32_t timeoutMs) {
    const auto deadline = DeadlineAfterMs(timeoutMs);
    const int fd = static_cast<int>(socket);
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0 || errno != EINTR) return Outcome(n);
    return WaitOut(fd, buffer, size, deadline);
}

ReceiveResult ReceiveAvailable(std::intptr_t socket, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return Outcome(n);
    }
}

}  // namespace kestrin::platform
