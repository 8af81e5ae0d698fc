#include "SocketWait.h"

#include <poll.h>

#include <cerrno>

namespace kestrin::platform {

WaitResult WaitReadable(std::intptr_t socket, int32_t timeoutMs) {
    pollfd entry{static_cast<int>(socket), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs <= 0 ? -1 : timeoutMs);
        if (ready > 0) return WaitResult::Readable;
        if (ready == 0) return WaitResult::TimedOut;
        if (errno != EINTR) return WaitResult::Failed;
        // A signal is no reason to give up; the wait starts over, which can only lengthen it.
    }
}

}  // namespace kestrin::platform
