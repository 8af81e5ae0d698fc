// What stands behind TKestrinTS3: one connection, the operation lock that keeps exchanges apart,
// each thread's last exchange, the error check with its permission lookup, the wait for events
// and the keepalive. TKestrinTS3's operations forward here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "platform/Deadline.h"
#include "query/core/FloodPolicy.h"
#include "query/core/Pacing.h"
#include "query/core/PermissionLookup.h"
#include "query/core/Reply.h"
#include "query/session/CommandWord.h"
#include "query/session/Connection.h"
#include "query/session/Failures.h"
#include "query/session/Keepalive.h"
#include "query/session/LastExchanges.h"
#include "query/session/OperationTurn.h"

// A class nested in an exported one is exported with it; this one stays inside the library, so
// that it can change without touching the ABI.
#if defined(_WIN32)
#define KESTRIN_INTERNAL
#else
#define KESTRIN_INTERNAL __attribute__((visibility("hidden")))
#endif

namespace kestrin {

class KESTRIN_INTERNAL TKestrinTS3::ClientCore {
  public:
    ClientCore(const std::string& host, int64_t port, const TConnectOptions& options);
    ~ClientCore();
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    TLanguage Language() const noexcept { return FLanguage; }
    bool Busy() const noexcept { return FBusy.load(std::memory_order_acquire); }
    bool Connected() const noexcept { return FConnection.Connected(); }
    bool IsWeb() const noexcept { return FConnection.IsWeb(); }
    // The calling thread's last exchange.
    const LastExchange& Mine() const { return FExchanges.Mine(); }

    void SetReadTimeout(int32_t milliseconds);
    void SetResolvePermissionNames(bool resolve);
    bool ResolvePermissionNames() const;
    void SetIgnoreEmptyResult(bool ignore);
    bool IgnoreEmptyResult() const;

    void SendRaw(std::string_view line, bool waitForReply, bool appendLineEnd);
    void ReceiveResponse();
    void CheckError(TError& error);
    // A command's whole operation: its line out, its reply in and judged, then read(reply)
    // for its result, all under the operation lock.
    template <class Read>
    auto RunCommand(const TCommand& command, Read read);
    // Over SSH the login is the transport's own: true when it logged in.
    bool Authenticate(const std::string& user, const std::string& password);
    void Quit();
    // Automatic pacing, once logged in: the instance's own flood figures.
    void LearnPacing();

    std::optional<TEvent> WaitForEvent(std::chrono::milliseconds timeout);
    void CancelWaitForEvent() noexcept { FOperation.Cancel(); }
    std::vector<TEvent> TakeEvents();
    void SetKeepalive(std::chrono::milliseconds idle);

  private:
    template <class Body>
    auto RunOperation(Body body) -> decltype(body());
    // The same with the operation lock already held by the caller.
    template <class Body>
    auto RunHeld(Body body) -> decltype(body());
    void RefuseWhileAReplyIsOwed(std::string_view word) const;
    // command, when given, is the line's own: WebQuery makes its request from it.
    std::shared_ptr<Reply> Exchange(std::string_view line, LastExchange& record,
                                    const TCommand* command = nullptr);
    std::shared_ptr<Reply> ExchangeOnce(std::string_view line, LastExchange* record,
                                        bool waitForReply, bool appendLineEnd,
                                        const TCommand* command = nullptr);
    std::shared_ptr<Reply> ReadReply(LastExchange* record, platform::Clock::time_point start);
    std::shared_ptr<Reply> ReadOwnReply(LastExchange* record, platform::Clock::time_point start);
    void RaiseIfRefused(const Reply& reply, const std::string& command);
    [[noreturn]] void RaiseRefusal(TError& error);
    bool IsRefusal(int64_t errorId) const noexcept;
    std::optional<std::string> LookUpPermission(const PermissionLookup& lookup);
    std::optional<TEvent> TakeArrivedEvent();
    bool WatchForEvents(platform::Clock::time_point deadline);
    std::optional<platform::Clock::time_point> KeepaliveStep();
    void WaitForPace();

    TLanguage FLanguage;  // of every exception the client raises
    // Held for a whole operation, from the command line to the last result it reads.
    mutable OperationTurn FOperation;
    Connection FConnection;
    LastExchanges FExchanges;
    std::atomic<bool> FBusy{false};
    // Settings read under the operation lock.
    bool FResolvePermissionNames = true;
    bool FIgnoreEmptyResult = false;
    std::chrono::milliseconds FKeepaliveIdle{0};
    FloodPolicy FFlood;
    TPacingMode FPacingMode;
    Pacing FPacing;
    std::mutex FKeepaliveControl;  // starting and stopping the keepalive, one caller at a time
    Keepalive FKeepalive;          // last: its thread ends before anything it uses goes
};

template <class Body>
auto TKestrinTS3::ClientCore::RunOperation(Body body) -> decltype(body()) {
    const std::lock_guard operation(FOperation);
    return RunHeld(body);
}

template <class Body>
auto TKestrinTS3::ClientCore::RunHeld(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        RaiseFailure(failure, FConnection, FLanguage);
    }
}

template <class Read>
auto TKestrinTS3::ClientCore::RunCommand(const TCommand& command, Read read) {
    return RunOperation([&] {
        const std::string line = CommandLine::Of(command);  // one that cannot be made: not sent
        RefuseWhileAReplyIsOwed(command.Name());
        LastExchange& record = FExchanges.Mine();
        const std::shared_ptr<Reply> reply = Exchange(line, record, &command);
        RaiseIfRefused(*reply, record.Command());
        return read(*reply);
    });
}

}  // namespace kestrin
