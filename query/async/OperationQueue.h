// The turns of one asynchronous client's operations: each has the connection to itself from its
// first line to its last result, and they get it in the order they were started.
#pragma once

#include <deque>
#include <memory>

#include <asio/awaitable.hpp>

#include "query/async/PendingOperation.h"

namespace kestrin {

class OperationQueue {
  public:
    // Until op's turn (true), or until it is cancelled while it waits (false: it leaves the line).
    asio::awaitable<bool> AwaitTurn(std::shared_ptr<PendingOperation> op);
    // The turn passes to the next in line.
    void Release() noexcept;
    bool Busy() const noexcept { return FBusy; }

  private:
    std::deque<std::shared_ptr<PendingOperation>> FWaiting;
    std::shared_ptr<PendingOperation> FHolder;
    bool FBusy = false;
};

// Holds a turn until it goes out of scope, whichever way the operation ends.
class HeldTurn {
  public:
    explicit HeldTurn(OperationQueue& queue) noexcept : FQueue(queue) {}
    ~HeldTurn() { FQueue.Release(); }
    HeldTurn(const HeldTurn&) = delete;
    HeldTurn& operator=(const HeldTurn&) = delete;

  private:
    OperationQueue& FQueue;
};

}  // namespace kestrin
