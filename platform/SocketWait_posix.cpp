#include "SocketWait.h"

#include <poll.h>

#include <cerrno>

#include "Deadline.h"
#include "Waker.h"

namespace kestrin::platform {

namespace {

// Polls the handles until one is ready or the deadline passes; a signal goes on with the time
// that is left. Ready with the index of the first handle that is.
WaitStatus Poll(pollfd* handles, nfds_t count, Clock::time_point deadline, nfds_t& ready) {
    for (;;) {
        const int32_t waitMs = MillisecondsLeft(deadline);
        if (waitMs == 0) return WaitStatus::TimedOut;
        const int r = ::poll(handles, count, waitMs);
        if (r == 0) return WaitStatus::TimedOut;
        if (r < 0) {
            if (errno == EINTR) continue;
            return WaitStatus::Failed;
        }
        // An error or hang-up shows to the next read.
        for (ready = 0; ready < count && handles[ready].revents == 0; ++ready) {
        }
        return WaitStatus::Ready;
    }
}

}  // namespace

WaitStatus WaitForSocket(std::intptr_t socket, bool forWrite, Clock::time_point deadline) {
    pollfd handle{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    nfds_t ready = 0;
    return Poll(&handle, 1, deadline, ready);
}

WaitStatus WaitForSocketOrWaker(std::intptr_t socket, const Waker& waker,
                                Clock::time_point deadline) {
    pollfd handles[2] = {{static_cast<int>(socket), POLLIN, 0},
                         {static_cast<int>(waker.Handle()), POLLIN, 0}};
    nfds_t ready = 0;
    const WaitStatus status = Poll(handles, 2, deadline, ready);
    if (status == WaitStatus::Ready && handles[1].revents != 0) return WaitStatus::Woken;
    return status;
}

}  // namespace kestrin::platform
