// One connection, blocking, without threads: it runs the conversation over the transport
// (writes what it says, reads into the room it gives, by the deadline it gives) and throws its
// failures as values (FailureCarrier); every wait bounded, the traffic log beside it. Its owner
// holds the operation lock around every call, except Connected and Interrupt.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "platform/Deadline.h"
#include "platform/SocketRead.h"
#include "query/core/Conversation.h"
#include "query/core/Reply.h"
#include "query/transport/TrafficLog.h"
#include "query/transport/Transport.h"

namespace kestrin {

class WebSession;

class Connection {
  public:
    // Opens the traffic log when asked, connects, and over raw TCP waits for the greeting.
    // Over WebQuery the options are checked and the connection made with the first request.
    Connection(const std::string& host, int64_t port, const TConnectOptions& options);
    ~Connection();

    bool Connected() const noexcept;
    // WebQuery: no stream, no events, each command a request of its own.
    bool IsWeb() const noexcept { return FWeb != nullptr; }
    // The first word of the last line sent, for messages.
    const std::string& Word() const noexcept { return FWord; }
    void SetReadTimeout(int32_t milliseconds) noexcept;
    // Over SSH the login is the transport's own: true when it logged in.
    bool Authenticate(const std::string& user, const std::string& password);

    // Before a command line goes out: the failure NotConnected (the command named by word not
    // sent) when it is closed, UnaskedReply (and closed) when a reply that no command is owed
    // waits.
    void CheckBeforeSend(std::string_view word);
    // Writes the line, with its line end when asked (a complete line draws one reply). Over
    // WebQuery the request is made from command, the line's own, when given.
    void Send(std::string_view line, std::string_view word, bool appendLineEnd,
              const TCommand* command = nullptr);
    size_t RepliesOwed() const noexcept;
    // A line went out without its end: what is sent next continues it.
    bool LineOpen() const noexcept { return FConversation.LineOpen(); }
    platform::Clock::time_point LastSent() const noexcept {
        return FWeb ? FWebLastSent : FConversation.LastSent();
    }

    // Reads one complete reply, each wait bounded by the read timeout and by the reply's time
    // limit, which runs from start (when its command went out).
    std::shared_ptr<Reply> Read(platform::Clock::time_point start);
    // After a read that gave a reply: the failure the conversation took from it (an error line
    // that tells no outcome), raised with the connection closed.
    void RaiseIfFailed();
    // After a read that failed: the bytes it had received.
    std::string TakePartial() { return FConversation.TakePartial(); }
    void Recycle(std::shared_ptr<Reply> reply) noexcept { FConversation.Recycle(std::move(reply)); }

    // Events: what has arrived is taken in a read at a time, and the event lines at its front
    // taken (queued once events were asked for, dropped before); all of it, or until one is
    // queued, or a bounded amount of a stream (then Received: more may wait). Closed or Failed
    // when the peer ended the connection or it failed (the events before stay queued).
    platform::ReceiveStatus TakeArrivedEvents(bool untilOneIsQueued);
    std::optional<TEvent> TakeEvent() { return FConversation.TakeEvent(); }
    std::vector<TEvent> TakeEvents() { return FConversation.TakeEvents(); }
    // Bytes that are neither an event nor the reply of a command that is owed one.
    bool UnaskedBytesWaiting() const noexcept;
    // After the reply to "quit": reads on until the peer closes, within the read timeout (5 s
    // when there is none). False when anything but events came first: a reply the client never
    // read, which means its replies were out of step with its commands.
    bool AwaitClose();
    std::intptr_t WaitHandle() const noexcept;

    // The log written out, at the end of every exchange; ReportLogFailure then throws the
    // failure LogWriteFailed, once, when it could not be written.
    void FlushLog() noexcept;
    void ReportLogFailure();
    void Close() noexcept;
    // Safe from any thread, without the operation lock: the exchange in progress on another
    // thread fails at once instead of waiting out its read timeout.
    // Over HTTP the request in flight ends at its own deadline.
    void Interrupt() noexcept {
        if (FTransport) FTransport->Interrupt();
    }

  private:
    void AwaitGreeting(std::chrono::milliseconds timeout);
    // Blocks until bytes arrive, within the conversation's deadline; fails when none do.
    void ReadOrRaise();
    [[noreturn]] void Raise();
    void Log(std::string_view received);

    std::unique_ptr<TrafficLog> FLog;
    std::unique_ptr<Transport> FTransport;  // raw TCP or SSH
    std::unique_ptr<WebSession> FWeb;       // or WebQuery
    Conversation FConversation;
    int32_t FReadTimeoutMs = platform::NoLimit;
    std::string FWord;  // the first word of the last line sent, for messages
    std::string FHost;  // as given, and the port: for the greeting's refusal
    uint16_t FPort = 0;
    platform::Clock::time_point FWebLastSent = platform::Clock::now();
};

}  // namespace kestrin
