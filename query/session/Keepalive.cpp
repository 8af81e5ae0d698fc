/*
 * A thread alternates between FSendIfDue, called without FMutex held, and a sleep on FWake, until
 * no next time comes back or Stop sets FStopping and joins it.
 */
#include "query/session/Keepalive.h"

namespace kestrin {

void Keepalive::Start() {
    Stop();
    FThread = std::thread([this] { Run(); });
}

void Keepalive::Stop() noexcept {
    if (!FThread.joinable()) return;
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FThread.join();
    FStopping = false;
}

void Keepalive::Run() {
    for (;;) {
        const std::optional<platform::Clock::time_point> next = FSendIfDue();
        if (!next) return;
        std::unique_lock lock(FMutex);
        // The predicate also catches a Stop that came while FSendIfDue ran, when nobody was
        // waiting for the notification.
        if (FWake.wait_until(lock, *next, [this] { return FStopping; })) return;
    }
}

}  // namespace kestrin
