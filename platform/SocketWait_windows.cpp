#include "SocketWait.h"

#include <winsock2.h>

namespace kestrin::platform {

WaitResult WaitReadable(std::intptr_t socket, int32_t timeoutMs) {
    WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    const int ready = ::WSAPoll(&entry, 1, timeoutMs <= 0 ? -1 : timeoutMs);
    if (ready > 0) return WaitResult::Readable;
    if (ready == 0) return WaitResult::TimedOut;
    return WaitResult::Failed;
}

}  // namespace kestrin::platform
