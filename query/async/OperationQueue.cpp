/*
 * A waiter sleeps on its own PendingOperation until Release makes it the holder and signals it;
 * FBusy stays true across that handover.
 */
#include "query/async/OperationQueue.h"

#include <algorithm>

namespace kestrin {

asio::awaitable<bool> OperationQueue::AwaitTurn(std::shared_ptr<PendingOperation> op) {
    if (!FBusy) {
        FBusy = true;
        FHolder = op;
        co_return true;
    }
    FWaiting.push_back(op);
    for (;;) {
        const PendingOperation::Woken woken =
            co_await op->WaitUntil(PendingOperation::TimePoint::max());
        // Asked before Cancelled: Release has already taken the holder out of FWaiting, so the
        // erase below would not find it.
        if (FHolder == op) co_return true;
        if (woken == PendingOperation::Woken::Cancelled) {
            FWaiting.erase(std::find(FWaiting.begin(), FWaiting.end(), op));
            co_return false;
        }
    }
}

void OperationQueue::Release() noexcept {
    FHolder.reset();
    if (FWaiting.empty()) {
        FBusy = false;
        return;
    }
    FHolder = FWaiting.front();
    FWaiting.pop_front();
    FHolder->Signal();
}

}  // namespace kestrin
