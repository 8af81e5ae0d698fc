#include "SocketWait.h"

#include <winsock2.h>

namespace kestrin::platform {

WaitStatus WaitForSocket(std::intptr_t socket, bool forWrite,
                         std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        INT waitMs = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return WaitStatus::TimedOut;
            waitMs = static_cast<INT>(left);
        }
        WSAPOLLFD ready{static_cast<SOCKET>(socket),
                        static_cast<SHORT>(forWrite ? POLLOUT : POLLIN), 0};
        const int r = ::WSAPoll(&ready, 1, waitMs);
        if (r > 0) return WaitStatus::Ready;
        if (r == 0) return WaitStatus::TimedOut;
        if (::WSAGetLastError() != WSAEINTR) return WaitStatus::Failed;
    }
}

}  // namespace kestrin::platform
