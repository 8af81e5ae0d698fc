#include "SocketWait.h"

#include <poll.h>

#include <cerrno>

namespace kestrin::platform {

WaitStatus WaitForSocket(std::intptr_t socket, bool forWrite,
                         std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        int waitMs = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return WaitStatus::TimedOut;
            waitMs = static_cast<int>(left);
        }
        pollfd ready{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&ready, 1, waitMs);
        if (r > 0) return WaitStatus::Ready;  // an error or hang-up shows to the next read
        if (r == 0) return WaitStatus::TimedOut;
        if (errno != EINTR) return WaitStatus::Failed;
    }
}

}  // namespace kestrin::platform
