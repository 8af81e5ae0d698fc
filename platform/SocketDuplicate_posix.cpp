/*
 * Duplicates the descriptor with close-on-exec set, so programs started later do not inherit it.
 */
#include "SocketDuplicate.h"

#include <fcntl.h>

namespace kestrin::platform {

std::intptr_t DuplicateSocket(std::intptr_t socket) {
    return ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
}

}  // namespace kestrin::platform
