/*
 * Waits on a socket, alone or together with a waker, through one loop around WSAPoll that turns
 * its result into a WaitStatus.
 */
#include "SocketWait.h"

#include <winsock2.h>

#include "Deadline.h"
#include "Waker.h"

namespace kestrin::platform {

namespace {

// Polls the handles until one is ready or the deadline passes.
WaitStatus Poll(WSAPOLLFD* handles, ULONG count, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each pass, so an interrupted wait goes on only with the time left.
        const int32_t waitMs = MillisecondsLeft(deadline);
        if (waitMs == 0) return WaitStatus::TimedOut;
        const int r = ::WSAPoll(handles, count, static_cast<INT>(waitMs));
        // WSAPoll also counts a handle with an error or hang-up, so Ready does not promise data.
        if (r > 0) return WaitStatus::Ready;
        if (r == 0) return WaitStatus::TimedOut;
        if (::WSAGetLastError() != WSAEINTR) return WaitStatus::Failed;
    }
}

}  // namespace

WaitStatus WaitForSocket(std::intptr_t socket, bool forWrite, Clock::time_point deadline) {
    WSAPOLLFD handle{static_cast<SOCKET>(socket), static_cast<SHORT>(forWrite ? POLLOUT : POLLIN),
                     0};
    return Poll(&handle, 1, deadline);
}

WaitStatus WaitForSocketOrWaker(std::intptr_t socket, const Waker& waker,
                                Clock::time_point deadline) {
    WSAPOLLFD handles[2] = {{static_cast<SOCKET>(socket), POLLIN, 0},
                            {static_cast<SOCKET>(waker.Handle()), POLLIN, 0}};
    const WaitStatus status = Poll(handles, 2, deadline);
    // The waker wins when both are ready; the socket's data stays unread for a later call.
    if (status == WaitStatus::Ready && handles[1].revents != 0) return WaitStatus::Woken;
    return status;
}

}  // namespace kestrin::platform
