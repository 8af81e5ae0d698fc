// KestrinTS3's asynchronous client: one ServerQuery session over raw TCP, driven by an Asio
// executor with C++20 coroutines, so that one thread holds many sessions. It needs standalone
// Asio (asio.hpp), which its users include too; kestrin/KestrinTS3.h stays free of it. It comes
// with the static library alone.
//
// Every operation means what the blocking client's operation of the same name means: the same
// options (TConnectOptions), the same exceptions (kestrin::Exception and its classes), the
// permission lookup of a refusal, the flood wait, the reply limits, and the same refusal of a
// reply that nobody asked for.
//
// Concurrency: a client may be used from several coroutines, on any threads of its executor's
// context. Its operations go out one after another in the order they were started, each with
// its own reply. NextEvent waits beside them and never delays a command; the events that
// arrive with a command's reply are queued for it. The keepalive never sends while an
// operation holds the connection.
//
// Time and cancellation: every operation is bounded by the options' timeouts on its own (the
// connect and the greeting by Timeout, each wait for reply bytes or for room to write by the
// same Timeout, a reply by ReplyTimeLimit). Every operation honours Asio's per-operation
// cancellation (a timer raced against it with the awaitable operators, say):
// - cancelled before its line went out, it raises asio::system_error with
//   asio::error::operation_aborted, and the client goes on as before;
// - cancelled once its line went out, inside its reply included, it closes the connection (the
//   reply would otherwise be read as the next command's) and raises TTimeoutError
//   (TTimeoutCause::Other) whose OutcomeUnknown() is true;
// - a cancelled NextEvent returns nothing; no event is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <kestrin/Codes.h>
#include <kestrin/KestrinTS3.h>

namespace kestrin {

class AsyncSession;

class KESTRIN_API TAsyncClient {
  public:
    // Connects to host (raw TCP; port 0: 10011), awaits the greeting, and gives the client.
    // A host that begins with "[" is an IPv6 address. Only TProtocol::Raw is taken yet; the
    // traffic log is not written.
    static asio::awaitable<TAsyncClient> Connect(asio::any_io_executor executor, std::string host,
                                                 uint16_t port, TConnectOptions options);
    // The same with the default options. An overload rather than a default argument: GCC 12
    // copies a default argument's temporary bit by bit into the calling coroutine's frame, and
    // the copy's strings then point into the place it was made.
    static asio::awaitable<TAsyncClient> Connect(asio::any_io_executor executor, std::string host,
                                                 uint16_t port);
    // Closes the connection without sending anything; operations still in flight fail.
    ~TAsyncClient();
    TAsyncClient(TAsyncClient&& other) noexcept;
    TAsyncClient& operator=(TAsyncClient&& other) noexcept;
    TAsyncClient(const TAsyncClient&) = delete;
    TAsyncClient& operator=(const TAsyncClient&) = delete;

    asio::awaitable<void> Login(std::string loginName, std::string password);
    asio::awaitable<void> Use(int64_t serverId, TUseOptions options = {});
    // Any command: its reply's records, TTS3Error for a refusal (the missing permission named).
    asio::awaitable<std::vector<TRecord>> Execute(TCommand command);
    asio::awaitable<void> SendTextMessage(TTargetMode mode, int64_t target, std::string message);
    // The oldest event queued ("servernotifyregister" must have gone out), else the first to
    // arrive within timeout; nothing when none does.
    asio::awaitable<std::optional<TEvent>> NextEvent(std::chrono::milliseconds timeout);
    // Sends "quit", reads its answer, reads on until the server closes (within the read
    // timeout) and closes. TProtocolError when anything but an event follows quit's answer.
    asio::awaitable<void> Quit();

    // "whoami" whenever nothing was sent for idle; 0 turns it off (the default).
    void SetKeepalive(std::chrono::milliseconds idle);
    // The permission lookup of a refusal (on by default), and error 1281 as success (off).
    void SetResolvePermissionNames(bool resolve) noexcept;
    void SetIgnoreEmptyResult(bool ignore) noexcept;
    bool Connected() const noexcept;

  private:
    explicit TAsyncClient(std::shared_ptr<AsyncSession> session);
    static asio::awaitable<TAsyncClient> Open(asio::any_io_executor executor, std::string host,
                                              uint16_t port, TConnectOptions options);
    std::shared_ptr<AsyncSession> Session() const;
    asio::awaitable<std::vector<TRecord>> Run(TCommand command);

    std::shared_ptr<AsyncSession> FSession;
    TLanguage FLanguage = TLanguage::German;
};

}  // namespace kestrin
