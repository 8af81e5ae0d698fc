#include "query/session/OperationTurn.h"

namespace kestrin {

void OperationTurn::lock() {
    std::unique_lock lock(FMutex);
    ++FCommandsWaiting;
    if (FWatching) FWaker->Wake();
    FChanged.wait(lock, [this] { return !FTaken; });
    --FCommandsWaiting;
    FTaken = true;
}

void OperationTurn::unlock() noexcept {
    {
        const std::lock_guard lock(FMutex);
        FTaken = false;
    }
    // Commands and a wait for events wait for different things.
    FChanged.notify_all();
}

OperationTurn::EventTurn OperationTurn::TakeForEvents(platform::Clock::time_point deadline) {
    std::unique_lock lock(FMutex);
    // On the steady clock the wait is the system's own on that clock (pthread_cond_clockwait),
    // so a jump of the wall clock neither stretches nor cuts it.
    const bool mayGo = FChanged.wait_until(
        lock, deadline, [this] { return FCancelPending || (!FTaken && FCommandsWaiting == 0); });
    if (FCancelPending) {
        FCancelPending = false;
        return EventTurn::Cancelled;
    }
    if (!mayGo) return EventTurn::TimedOut;
    FTaken = true;
    return EventTurn::Taken;
}

void OperationTurn::PrepareWatch() {
    const std::lock_guard lock(FMutex);
    if (!FWaker) FWaker = std::make_unique<platform::Waker>();
}

platform::WaitStatus OperationTurn::WatchSocket(std::intptr_t socket,
                                                platform::Clock::time_point deadline) {
    {
        const std::lock_guard lock(FMutex);
        if (FCancelPending || FCommandsWaiting > 0) return platform::WaitStatus::Woken;
        // Wakes meant for an earlier watch are spent; whatever they meant is in the state above.
        FWaker->Drain();
        FWatching = true;
    }
    const platform::WaitStatus status = platform::WaitForSocketOrWaker(socket, *FWaker, deadline);
    const std::lock_guard lock(FMutex);
    FWatching = false;
    return status;
}

void OperationTurn::Cancel() noexcept {
    {
        const std::lock_guard lock(FMutex);
        FCancelPending = true;
        if (FWatching) FWaker->Wake();
    }
    FChanged.notify_all();
}

}  // namespace kestrin
