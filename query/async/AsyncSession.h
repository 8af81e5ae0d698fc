// One connection of the asynchronous client, on a strand of its own: the socket, the
// conversation it drives, the turns of the operations, the reader that takes in whatever
// arrives, and the keepalive. Every member runs on the strand, except Connected. Failures
// leave as values (FailureCarrier), a cancellation after the line went out as
// CancelledAfterSend; the client's edge makes the exceptions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <kestrin/KestrinTS3.h>
#include "query/async/OperationQueue.h"
#include "query/async/PendingOperation.h"
#include "query/core/Conversation.h"
#include "query/core/FloodPolicy.h"
#include "query/core/Reply.h"

namespace kestrin {

// An operation was cancelled by its caller after its line went out: its outcome is unknown.
struct CancelledAfterSend {};

class AsyncSession : public std::enable_shared_from_this<AsyncSession> {
  public:
    AsyncSession(const asio::any_io_executor& executor, std::string host, uint16_t port,
                 const TConnectOptions& options);

    const Strand& Executor() const noexcept { return FStrand; }
    TLanguage Language() const noexcept { return FLanguage; }
    const TConnectOptions& Options() const noexcept { return FOptions; }
    // Safe from any thread.
    bool Connected() const noexcept { return FOpen.load(std::memory_order_acquire); }
    OperationQueue& Turns() noexcept { return FTurns; }
    FloodPolicy& Flood() noexcept { return FFlood; }
    // Settings, changed from any thread, read by the operations.
    std::atomic<bool> ResolvePermissionNames{true};
    std::atomic<bool> IgnoreEmptyResult{false};
    const std::string& Word() const noexcept { return FWord; }

    // Resolves, connects and awaits the greeting, all within the connect timeout.
    asio::awaitable<void> Open(PendingOperation& op);
    // The line out and its reply in, within the read timeout and the reply's limits; op holds
    // the turn.
    asio::awaitable<std::shared_ptr<Reply>> ExchangeOnce(PendingOperation& op, std::string line);
    // The oldest event, else the first one to arrive within timeout; nothing when none does or
    // op is cancelled.
    asio::awaitable<std::optional<TEvent>> AwaitEvent(PendingOperation& op,
                                                      std::chrono::milliseconds timeout);
    // After the reply to "quit": false when anything but events comes before the close.
    asio::awaitable<bool> AwaitClose(PendingOperation& op);

    // "whoami" whenever nothing was sent for idle and no operation holds the connection; 0: off.
    void SetKeepalive(std::chrono::milliseconds idle);
    void Close() noexcept;

  private:
    enum class Arrival { Received, Nothing, Ended };

    asio::awaitable<void> Connect(PendingOperation& op);
    asio::awaitable<void> AwaitGreeting(PendingOperation& op);
    void CheckBeforeSend(std::string_view word);
    asio::awaitable<void> Write(PendingOperation& op, std::string_view bytes,
                                std::string_view word);
    asio::awaitable<std::shared_ptr<Reply>> AwaitReply(PendingOperation& op);
    // One read of what has arrived, without waiting.
    Arrival TakeIn();
    // What arrived is taken in: into the reply being read, or its events queued.
    void Absorb();
    void ResumeReading();
    void Pump();
    bool MustPause();
    // Holds the session while it runs.
    asio::awaitable<void> KeepaliveLoop(std::shared_ptr<AsyncSession> self, uint64_t generation);
    void SignalWaiters() noexcept;
    [[noreturn]] void Raise();
    [[noreturn]] void FailEnded(PendingOperation::Woken woken);

    Strand FStrand;
    asio::ip::tcp::socket FSocket;
    std::string FHost;
    uint16_t FPort;
    TConnectOptions FOptions;
    TLanguage FLanguage;
    Conversation FConversation;
    OperationQueue FTurns;
    FloodPolicy FFlood;
    std::atomic<bool> FOpen{false};
    bool FReaderRunning = false;
    bool FWaitingForSocket = false;  // a wait for the socket to be readable is set
    std::optional<StreamEnd> FEnd;   // the peer closed, or the socket failed
    PendingOperation* FReplyWaiter = nullptr;
    std::vector<PendingOperation*> FEventWaiters;
    std::string FWord;  // the first word of the last line sent, for messages
    std::chrono::milliseconds FKeepaliveIdle{0};
    uint64_t FKeepaliveGeneration = 0;
    std::shared_ptr<asio::steady_timer> FKeepaliveTimer;
};

}  // namespace kestrin
