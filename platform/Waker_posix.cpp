/*
 * Keeps a pipe whose read end turns readable once Wake writes a byte and stays so until Drain has
 * emptied it.
 */
#include "Waker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kestrin::platform {

Waker::Waker() {
    int ends[2];
    // O_NONBLOCK matters at both ends: Wake must not block on a full pipe, and Drain stops at the
    // read that finds it empty.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    FRead = ends[0];
    FWrite = ends[1];
}

Waker::~Waker() {
    ::close(static_cast<int>(FRead));
    ::close(static_cast<int>(FWrite));
}

void Waker::Wake() noexcept {
    const char byte = 1;
    // A full pipe is readable already: a write that would block is not needed.
    while (::write(static_cast<int>(FWrite), &byte, 1) < 0 && errno == EINTR) {
    }
}

void Waker::Drain() noexcept {
    char bytes[64];
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(FRead), bytes, sizeof bytes);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return;
    }
}

std::intptr_t Waker::Handle() const noexcept {
    return FRead;
}

}  // namespace kestrin::platform
