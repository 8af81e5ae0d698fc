// Ending a wait for events from another thread: a cancel is kept until a wait takes it, and it
// wakes the wait that is in progress.
#pragma once

#include <memory>
#include <mutex>

#include "platform/Waker.h"

namespace kestrin {

class WaitCancel {
  public:
    // Safe from any thread.
    void Cancel() noexcept;
    // Wakes the wait in progress without cancelling it, so that it looks again (the connection
    // was closed under it).
    void WakeWaits() noexcept;
    // True once for each cancel.
    bool TakePending() noexcept;
    // What a wait watches besides its socket; made on first use (std::system_error when the
    // system gives no handle).
    const platform::Waker& Waker();

  private:
    std::mutex FMutex;
    bool FPending = false;
    std::unique_ptr<platform::Waker> FWaker;
};

}  // namespace kestrin
