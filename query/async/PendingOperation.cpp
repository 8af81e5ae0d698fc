/*
 * Waits on a timer that Signal and Cancel cut short; flags they set tell WaitUntil why it woke.
 */
#include "query/async/PendingOperation.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace kestrin {

asio::awaitable<PendingOperation::Woken> PendingOperation::WaitUntil(TimePoint deadline) {
    if (!FCancelled && !FSignalled) {
        FTimer.expires_at(deadline);
        const auto [error] =
            co_await FTimer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        // An expired timer gives no error even if a signal came before this resumed.
        if (!error && !FCancelled && !FSignalled) co_return Woken::DeadlinePassed;
    }
    // A cancellation stays set; a signal is used up by one wait.
    if (FCancelled) co_return Woken::Cancelled;
    FSignalled = false;
    co_return Woken::Signalled;
}

asio::awaitable<PendingOperation::Woken> PendingOperation::SleepUntil(TimePoint deadline) {
    for (;;) {
        const Woken woken = co_await WaitUntil(deadline);
        // A signal at or past the deadline counts as the deadline.
        if (woken != Woken::Signalled || std::chrono::steady_clock::now() >= deadline)
            co_return woken == Woken::Cancelled ? Woken::Cancelled : Woken::DeadlinePassed;
    }
}

void PendingOperation::Signal() noexcept {
    FSignalled = true;
    FTimer.cancel();
}

void PendingOperation::Cancel() noexcept {
    FCancelled = true;
    FTimer.cancel();
}

}  // namespace kestrin
