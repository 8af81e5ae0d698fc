// Whose turn it is to use the connection: one operation at a time, each waiting without a
// limit. A wait for events takes its turn by its deadline, after every command that wants one,
// and watches the socket while it holds the turn: a command that wants the turn then wakes it,
// so that it gives way. A cancel from any thread is kept until a wait for events takes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Deadline.h"
#include "platform/SocketWait.h"
#include "platform/Waker.h"

namespace kestrin {

class OperationTurn {
  public:
    // An operation's turn, so that std::lock_guard can hold it.
    void lock();
    void unlock() noexcept;

    enum class EventTurn { Taken, Cancelled, TimedOut };
    // A wait for events' turn, taken once no command holds or wants one, by deadline. A cancel
    // that is pending (taken then) comes first.
    EventTurn TakeForEvents(platform::Clock::time_point deadline);
    // With the turn held: makes what a watch needs besides its socket (std::system_error when
    // the system gives no handle).
    void PrepareWatch();
    // With the turn held, after PrepareWatch: waits until the socket can be read, the deadline
    // passes, a cancel comes, or a command wants the turn (Woken for the last two).
    platform::WaitStatus WatchSocket(std::intptr_t socket, platform::Clock::time_point deadline);

    // Safe from any thread.
    void Cancel() noexcept;

  private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FTaken = false;
    int FCommandsWaiting = 0;
    bool FWatching = false;
    bool FCancelPending = false;
    std::unique_ptr<platform::Waker> FWaker;
};

}  // namespace kestrin
