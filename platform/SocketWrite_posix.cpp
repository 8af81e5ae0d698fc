#include "SocketWrite.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace kestrin::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket takes more bytes; false when the time passed first.
bool WaitForRoom(int socket, int32_t timeoutMs, int& error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int waitMs = -1;
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            waitMs = static_cast<int>(left);
        }
        pollfd ready{socket, POLLOUT, 0};
        const int r = ::poll(&ready, 1, waitMs);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) {
            error = errno;
            return true;  // the send that follows reports the failure
        }
    }
}

}  // namespace

SendResult SendAll(std::intptr_t socket, const char* data, size_t size, int32_t timeoutMs) {
    const int fd = static_cast<int>(socket);
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int error = 0;
            if (!WaitForRoom(fd, timeoutMs, error)) return {SendStatus::TimedOut, 0};
            if (error != 0) return {SendStatus::Failed, error};
            continue;
        }
        return {SendStatus::Failed, n < 0 ? errno : EPIPE};
    }
    return {SendStatus::Sent, 0};
}

}  // namespace kestrin::platform
