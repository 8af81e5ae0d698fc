// One operation of the asynchronous client while it waits, on its client's strand: for its
// turn, its reply, an event or the time. Whoever changes what it waits for signals it; a
// cancellation from its caller arrives the same way, posted to the strand.
#pragma once

#include <chrono>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

namespace kestrin {

using Strand = asio::strand<asio::any_io_executor>;

class PendingOperation {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class Woken { Signalled, DeadlinePassed, Cancelled };

    explicit PendingOperation(const Strand& strand) : FTimer(strand) {}

    // Until it is signalled, cancelled or the deadline passes. A signal given while it did not
    // wait is not lost: the next wait returns at once.
    asio::awaitable<Woken> WaitUntil(TimePoint deadline);
    // Until the deadline passes or it is cancelled, whatever signals come meanwhile.
    asio::awaitable<Woken> SleepUntil(TimePoint deadline);
    void Signal() noexcept;
    void Cancel() noexcept;
    bool Cancelled() const noexcept { return FCancelled; }

  private:
    asio::steady_timer FTimer;
    bool FSignalled = false;
    bool FCancelled = false;
};

}  // namespace kestrin
