/*
 * Keeps a cancel in FPending until a wait takes it, and wakes the wait through FWaker, both
 * guarded by FMutex.
 */
#include "query/WaitCancel.h"

namespace kestrin {

void WaitCancel::Cancel() noexcept {
    const std::lock_guard lock(FMutex);
    FPending = true;
    if (FWaker) FWaker->Wake();
}

void WaitCancel::WakeWaits() noexcept {
    const std::lock_guard lock(FMutex);
    if (FWaker) FWaker->Wake();
}

bool WaitCancel::TakePending() noexcept {
    const std::lock_guard lock(FMutex);
    if (!FPending) return false;
    FPending = false;
    if (FWaker) FWaker->Drain();
    return true;
}

const platform::Waker& WaitCancel::Waker() {
    const std::lock_guard lock(FMutex);
    if (!FWaker) {
        FWaker = std::make_unique<platform::Waker>();
        // A cancel made before the waker existed woke nothing, so its wake is made up for here.
        if (FPending) FWaker->Wake();
    }
    return *FWaker;
}

}  // namespace kestrin
