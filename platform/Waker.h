// A handle that another thread can make readable, so that a wait on a socket can be ended
// early: a pipe on POSIX, a datagram socket sending to itself on Windows.
#pragma once

#include <cstdint>

namespace kestrin::platform {

class Waker {
  public:
    // Raises std::system_error when the system gives no handle.
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Makes the handle readable until Drain; safe from any thread.
    void Wake() noexcept;
    void Drain() noexcept;
    // What a wait watches for reading.
    std::intptr_t Handle() const noexcept;

  private:
    std::intptr_t FRead;
    std::intptr_t FWrite;
};

}  // namespace kestrin::platform
