#include "query/session/Connection.h"

#include <algorithm>

#include "platform/ExecutablePath.h"
#include "query/transport/TcpClient.h"
#if KESTRIN_SSH
#include "query/ssh/SshClient.h"
#endif
#if KESTRIN_WEB
#include "query/web/WebSession.h"
#endif

namespace kestrin {

namespace {

using platform::Clock;

using Kind = Failure::Kind;

[[noreturn]] void Fail(Failure failure) {
    throw FailureCarrier{std::move(failure)};
}

[[noreturn]] void FailFor(Kind what, std::string_view word) {
    Failure failure = FailureOf(what);
    failure.Word = word;
    Fail(std::move(failure));
}

std::unique_ptr<Transport> MakeSshClient([[maybe_unused]] const std::string& host,
                                         [[maybe_unused]] uint16_t port,
                                         const TConnectOptions& options) {
#if KESTRIN_SSH
    return std::make_unique<SshClient>(
        SshEndpoint{host, port, options.HostKey, options.KnownHostsPath}, options.Timeout);
#else
    (void)options;
    Fail(FailureOf(Kind::SshNotBuilt));
#endif
}

std::unique_ptr<WebSession> MakeWebSession([[maybe_unused]] const std::string& host,
                                           [[maybe_unused]] uint16_t port,
                                           const TConnectOptions& options,
                                           [[maybe_unused]] TrafficLog* log) {
#if KESTRIN_WEB
    return std::make_unique<WebSession>(host, port, options, log);
#else
    (void)options;
    Fail(FailureOf(Kind::WebNotBuilt));
#endif
}

std::unique_ptr<TrafficLog> OpenLog(const TConnectOptions& options) {
    if (!options.LogTraffic) return nullptr;
    const std::string path = options.LogPath.empty()
                                 ? platform::ExecutableDirectory() + "KestrinTS3.log"
                                 : options.LogPath;
    return std::make_unique<TrafficLog>(path);
}

Conversation::Limits ReaderLimits(const TConnectOptions& options) {
    return {options.MaxReplyBytes, options.ReplyTimeLimit, options.MaxQueuedEvents};
}

StreamEnd EndOf(platform::ReceiveStatus status) noexcept {
    switch (status) {
        case platform::ReceiveStatus::Closed:
            return StreamEnd::Closed;
        case platform::ReceiveStatus::Failed:
            return StreamEnd::Failed;
        default:
            return StreamEnd::TimedOut;
    }
}

}  // namespace

Connection::Connection(const std::string& host, int64_t port, const TConnectOptions& options)
    : FLog(OpenLog(options)), FConversation(ReaderLimits(options), Clock::now()), FHost(host) {
    FPort = port == 0 ? DefaultPort(options.Protocol) : static_cast<uint16_t>(port & 0xFFFF);
    if (options.Protocol == TProtocol::Http || options.Protocol == TProtocol::Https) {
        FWeb = MakeWebSession(host, FPort, options, FLog.get());
        FReadTimeoutMs = platform::ClampedMilliseconds(options.Timeout);
        return;
    }
    FConversation.SetTakenSink([this](std::string_view bytes) { Log(bytes); });
    if (options.Protocol == TProtocol::Ssh) {
        // The handshake and the host-key check; the greeting follows the SSH login.
        FTransport = MakeSshClient(host, FPort, options);
        SetReadTimeout(platform::ClampedMilliseconds(options.Timeout));
        return;
    }
    FTransport = std::make_unique<TcpClient>(host, FPort, options.Timeout);
    SetReadTimeout(platform::ClampedMilliseconds(options.Timeout));
    // Nothing is sent to a peer that does not speak ServerQuery: a login line would hand the
    // password to whatever listens there.
    AwaitGreeting(options.Timeout);
}

Connection::~Connection() = default;

bool Connection::Connected() const noexcept {
    return FWeb ? FWeb->Connected() : FTransport->Connected();
}

void Connection::SetReadTimeout(int32_t milliseconds) noexcept {
    FReadTimeoutMs = milliseconds <= 0 ? platform::NoLimit : milliseconds;
    if (FWeb) {
        FWeb->SetReadTimeout(milliseconds);
        return;
    }
    FTransport->SetReadTimeout(FReadTimeoutMs);
    FConversation.SetReadTimeout(std::chrono::milliseconds(std::max(FReadTimeoutMs, 0)));
}

// Over WebQuery the key of every request is the login. Over SSH the greeting follows it.
bool Connection::Authenticate(const std::string& user, const std::string& password) {
    if (FWeb || !FTransport->Authenticate(user, password)) return false;
    if (!FConversation.Greeted())
        AwaitGreeting(std::chrono::milliseconds(std::max(FReadTimeoutMs, 0)));
    return true;
}

// The peer's first line, all of it within timeout (0 or less: each wait within the read
// timeout alone). The greeting stays in the conversation: it is read with the first reply.
void Connection::AwaitGreeting(std::chrono::milliseconds timeout) {
    FConversation.AwaitGreeting(Clock::now(), timeout);
    while (!FConversation.Greeted()) {
        if (FConversation.Failure()) break;
        const auto result =
            FTransport->ReadSome(FConversation.Room(), FConversation.Deadline(Clock::now()));
        if (result.Status == platform::ReceiveStatus::Received)
            FConversation.Received(result.Count);
        else
            FConversation.Ended(EndOf(result.Status), Clock::now());
    }
    if (FConversation.Greeted()) return;
    Close();
    Raise();
}

size_t Connection::RepliesOwed() const noexcept {
    return FWeb ? FWeb->RepliesOwed() : FConversation.RepliesOwed();
}

std::intptr_t Connection::WaitHandle() const noexcept {
    return FWeb ? -1 : FTransport->WaitHandle();
}

void Connection::CheckBeforeSend(std::string_view word) {
    // An unsent command must never pass for a successful one.
    if (!Connected()) FailFor(Kind::NotConnected, word);
    if (FWeb) return;  // replies wait in the session, each one asked for
    // All that has arrived is looked at, not only one look's share: a reply behind the events
    // would be read as this command's. A stream that outruns the taking holds the command no
    // longer than its reply may take, nor than the read timeout.
    FConversation.LookBeforeSend(Clock::now());
    platform::ReceiveStatus looked;
    while ((looked = TakeArrivedEvents(false)) == platform::ReceiveStatus::Received) {
        if (FConversation.OutOfTime(Clock::now())) {
            FWord = word;
            Close();
            Raise();
        }
    }
    if (!FConversation.EndLookBeforeSend()) {
        Close();
        if (FConversation.Failure().What != Kind::UnaskedReply) Raise();
        FailFor(Kind::UnaskedReply, word);
    }
    // A peer that has closed takes no command: sent all the same, the line's failure would
    // leave in doubt a command that never ran.
    if (looked == platform::ReceiveStatus::Closed || looked == platform::ReceiveStatus::Failed) {
        Close();
        FailFor(Kind::NotConnected, word);
    }
}

void Connection::Send(std::string_view line, std::string_view word, bool appendLineEnd,
                      const TCommand* command) {
    FWord = word;
    if (FWeb) {
        // The request, not the line, is what goes out and into the log.
        FWeb->Send(line, word, appendLineEnd, command);
        FWebLastSent = Clock::now();
        return;
    }
    const std::string_view bytes = FConversation.Send(line, word, appendLineEnd);
    if (FLog) {
        FLog->WriteCommand(line, bytes.substr(line.size()));
        FLog->Flush();
    }
    // The line and its end go out in one write.
    const WriteResult written = FTransport->WriteAll(bytes);
    if (written.Status == WriteStatus::Written) {
        FConversation.Written(Clock::now());
        return;
    }
    // The peer may hold part of the line.
    Close();
    if (written.Status == WriteStatus::NotOpen) FailFor(Kind::NotConnected, word);
    Failure failure = FailureOf(Kind::WriteFailed, Failure::Reason::Detail);
    failure.Word = word;
    failure.Detail = written.Reason;
    if (written.Status == WriteStatus::TimedOut) {
        failure.Why = Failure::Reason::WriteTimedOut;
        failure.Time = std::chrono::milliseconds(std::max(FReadTimeoutMs, 0));
    }
    Fail(std::move(failure));
}

std::shared_ptr<Reply> Connection::Read(Clock::time_point start) {
    if (FWeb) return FWeb->Read();
    FConversation.BeginReply(start);
    for (;;) {
        if (std::shared_ptr<Reply> reply = FConversation.TakeReply()) return reply;
        if (FConversation.Failure()) Raise();
        ReadOrRaise();
    }
}

void Connection::RaiseIfFailed() {
    if (!FConversation.Failure()) return;
    Close();
    Raise();
}

void Connection::ReadOrRaise() {
    FlushLog();
    // Checked before the wait too: bytes that keep coming never let a wait fail.
    if (FConversation.OutOfTime(Clock::now())) Raise();
    const auto result =
        FTransport->ReadSome(FConversation.Room(), FConversation.Deadline(Clock::now()));
    if (result.Status == platform::ReceiveStatus::Received) {
        FConversation.Received(result.Count);
        return;
    }
    // Late bytes must never be taken for the reply of a later command.
    Close();
    FConversation.Ended(EndOf(result.Status), Clock::now());
    Raise();
}

// A read at a time: a stream of events is parsed as it is taken, not all of it held first.
platform::ReceiveStatus Connection::TakeArrivedEvents(bool untilOneIsQueued) {
    if (FWeb) return platform::ReceiveStatus::TimedOut;
    FConversation.BeginLook();
    for (;;) {
        switch (FConversation.TakeEventLines(untilOneIsQueued)) {
            case Conversation::Intake::Stop:
                if (FConversation.Failure()) Raise();
                return platform::ReceiveStatus::TimedOut;
            case Conversation::Intake::Pause:
                return platform::ReceiveStatus::Received;
            case Conversation::Intake::ReadOn:
                break;
        }
        const auto result = FTransport->ReadSome(FConversation.Room(), Immediately);
        if (result.Status != platform::ReceiveStatus::Received) return result.Status;
        FConversation.Received(result.Count);
    }
}

bool Connection::AwaitClose() {
    if (FWeb) return true;  // "quit" ends the session's connection without a request
    FConversation.BeginClose(Clock::now());
    for (;;) {
        const bool onlyEvents = FConversation.OnlyEventsBeforeClose();
        if (FConversation.Failure()) Raise();
        FlushLog();
        if (!onlyEvents) return false;
        if (FConversation.CloseWaitOver(Clock::now())) {
            Close();
            return true;
        }
        const auto result =
            FTransport->ReadSome(FConversation.Room(), FConversation.Deadline(Clock::now()));
        if (result.Status != platform::ReceiveStatus::Received) {
            Close();
            return true;
        }
        FConversation.Received(result.Count);
    }
}

bool Connection::UnaskedBytesWaiting() const noexcept {
    return !FWeb && FConversation.UnaskedBytesWaiting();
}

// The conversation's failure, with what only the connection knows: the command and the server.
void Connection::Raise() {
    Failure failure = FConversation.Failure();
    if (failure.What == Kind::None) failure.What = Kind::Ended;
    failure.Word = FWord;
    failure.Host = FHost;
    failure.Port = FPort;
    Fail(std::move(failure));
}

void Connection::Log(std::string_view received) {
    if (FLog) FLog->WriteReceived(received);
}
// A log that could not be written is reported once the exchange is over: the connection and
// the reply are as good as without the log. The exchange's bytes are written out first, so
// that a failure shows with the command at hand, the last one included.
void Connection::ReportLogFailure() {
    FlushLog();
    if (!FLog) return;
    if (auto failure = FLog->TakeFailure()) Fail(std::move(*failure));
}

void Connection::FlushLog() noexcept {
    if (FLog) FLog->Flush();
}

void Connection::Close() noexcept {
    if (FWeb)
        FWeb->Close();
    else
        FTransport->Close();
    FlushLog();
}

}  // namespace kestrin
