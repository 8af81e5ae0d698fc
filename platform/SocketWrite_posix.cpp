/*
 * Writes a whole buffer to a socket, sending without blocking and waiting for room only when the
 * kernel has none.
 */
#include "SocketWrite.h"

#include <sys/socket.h>

#include <cerrno>

#include "Deadline.h"
#include "SocketWait.h"

namespace kestrin::platform {

SendResult SendAll(std::intptr_t socket, const char* data, size_t size, int32_t timeoutMs) {
    const int fd = static_cast<int>(socket);
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is made anew for each wait, so timeoutMs bounds one stall, not the
            // whole send.
            const WaitStatus room = WaitForSocket(socket, true, DeadlineAfterMs(timeoutMs));
            if (room == WaitStatus::TimedOut) return {SendStatus::TimedOut, 0};
            if (room == WaitStatus::Failed) return {SendStatus::Failed, errno};
            continue;
        }
        return {SendStatus::Failed, n < 0 ? errno : EPIPE};
    }
    return {SendStatus::Sent, 0};
}

}  // namespace kestrin::platform
