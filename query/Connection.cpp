#include "query/Connection.h"

#include <algorithm>
#include <limits>

#include "platform/ExecutablePath.h"
#include "query/DurationText.h"
#include "query/EventLines.h"
#include "query/Greeting.h"
#include "query/Messages.h"
#include "query/TcpClient.h"
#if KESTRIN_SSH
#include "query/SshClient.h"
#endif
#if KESTRIN_WEB
#include "query/WebSession.h"
#endif

namespace kestrin {

namespace {

using messages::Message;
using platform::Clock;

constexpr std::string_view LineEnd = "\n\r";
// A send buffer up to this size is kept for the next line.
constexpr size_t SendLineKept = 1 << 20;
// Event bytes taken in by one look at what has arrived, at most: a peer that streams events
// faster than they are taken never holds the caller. The rest is taken by the next look, or
// by the read of the next reply.
constexpr size_t EventBytesPerLook = 4 << 20;

int32_t Milliseconds(std::chrono::milliseconds timeout) {
    using Limit = std::numeric_limits<int32_t>;
    return static_cast<int32_t>(std::clamp<int64_t>(timeout.count(), 0, Limit::max()));
}

std::unique_ptr<Transport> MakeSshClient([[maybe_unused]] const std::string& host,
                                         [[maybe_unused]] uint16_t port,
                                         const TConnectOptions& options) {
#if KESTRIN_SSH
    return std::make_unique<SshClient>(
        SshEndpoint{host, port, options.HostKey, options.KnownHostsPath, options.Language},
        options.Timeout);
#else
    throw TNetworkError(std::string(messages::Text(options.Language, Message::SshNotBuilt)));
#endif
}

std::unique_ptr<WebSession> MakeWebSession([[maybe_unused]] const std::string& host,
                                           [[maybe_unused]] uint16_t port,
                                           const TConnectOptions& options,
                                           [[maybe_unused]] TrafficLog* log) {
#if KESTRIN_WEB
    return std::make_unique<WebSession>(host, port, options, log);
#else
    throw TNetworkError(std::string(messages::Text(options.Language, Message::WebNotBuilt)));
#endif
}

std::unique_ptr<TrafficLog> OpenLog(const TConnectOptions& options) {
    if (!options.LogTraffic) return nullptr;
    const std::string path = options.LogPath.empty()
                                 ? platform::ExecutableDirectory() + "KestrinTS3.log"
                                 : options.LogPath;
    return std::make_unique<TrafficLog>(path, options.Language);
}

ReplyReader::Limits ReaderLimits(const TConnectOptions& options) {
    return {options.MaxReplyBytes, options.ReplyTimeLimit, options.MaxQueuedEvents};
}

}  // namespace

Connection::Connection(const std::string& host, int64_t port, const TConnectOptions& options)
    : FLanguage(options.Language), FLog(OpenLog(options)), FReader(ReaderLimits(options)) {
    const auto tcpPort =
        port == 0 ? DefaultPort(options.Protocol) : static_cast<uint16_t>(port & 0xFFFF);
    if (options.Protocol == TProtocol::Http || options.Protocol == TProtocol::Https) {
        FWeb = MakeWebSession(host, tcpPort, options, FLog.get());
        FReadTimeoutMs = Milliseconds(options.Timeout);
        return;
    }
    if (options.Protocol == TProtocol::Ssh) {
        // The handshake and the host-key check; the greeting follows the SSH login.
        FTransport = MakeSshClient(host, tcpPort, options);
        SetReadTimeout(Milliseconds(options.Timeout));
        return;
    }
    FTransport = std::make_unique<TcpClient>(host, tcpPort, options.Timeout, FLanguage);
    SetReadTimeout(Milliseconds(options.Timeout));
    // Nothing is sent to a peer that does not speak ServerQuery: a login line would hand the
    // password to whatever listens there.
    AwaitGreeting(*FTransport, host, tcpPort, options.Timeout, FLanguage);
}

Connection::~Connection() = default;

bool Connection::Connected() const noexcept {
    return FWeb ? FWeb->Connected() : FTransport->Connected();
}

void Connection::SetReadTimeout(int32_t milliseconds) noexcept {
    FReadTimeoutMs = milliseconds <= 0 ? platform::NoLimit : milliseconds;
    if (FWeb)
        FWeb->SetReadTimeout(milliseconds);
    else
        FTransport->SetReadTimeout(FReadTimeoutMs);
}

// Over WebQuery the key of every request is the login.
bool Connection::Authenticate(const std::string& user, const std::string& password) {
    return FWeb ? false : FTransport->Authenticate(user, password);
}

size_t Connection::RepliesOwed() const noexcept {
    return FWeb ? FWeb->RepliesOwed() : FReader.RepliesOwed();
}

std::intptr_t Connection::WaitHandle() const noexcept {
    return FWeb ? -1 : FTransport->WaitHandle();
}

// Bytes already waiting that no command is owed are a reply ahead (or junk): every later
// command would take the reply of the one before it for its own. What has arrived since the
// last reply counts too, not only what a read already took; the start of a reply is enough,
// since its rest may still be on its way. Before the first reply the greeting waits, and only a
// complete reply tells. (A reply that arrives after the line is written is read as the line's
// own: that window stays.)
void Connection::CheckBeforeSend(std::string_view word) {
    // An unsent command must never pass for a successful one.
    if (!Connected())
        throw TNetworkError(
            messages::Format(FLanguage, Message::NotConnected, {VisibleText(word)}));
    if (FWeb) return;  // replies wait in the session, each one asked for
    // All that has arrived is looked at, not only one look's share: a reply behind the events
    // would be read as this command's. A stream that outruns the taking holds the command no
    // longer than its reply may take.
    FReader.StartReply(Clock::now());
    while (TakeArrivedEvents(false) == platform::ReceiveStatus::Received) {
        if (FReader.OutOfTime(Clock::now())) {
            FWord = word;
            Close();
            ThrowIfReaderFailed();
        }
    }
    const bool unasked = FReader.PastGreeting() ? UnaskedBytesWaiting()
                                                : FReader.RepliesOwed() == 0 &&
                                                      FReader.HoldsReply(FTransport->Buffered());
    if (unasked) {
        Close();
        throw TNetworkError(
            messages::Format(FLanguage, Message::UnaskedReply, {VisibleText(word)}));
    }
}

void Connection::Send(std::string_view line, std::string_view word, bool appendLineEnd,
                      const TCommand* command) {
    FWord = word;
    if (FWeb) {
        // The request, not the line, is what goes out and into the log.
        FWeb->Send(line, word, appendLineEnd, command);
        FLastSent = Clock::now();
        return;
    }
    FReader.CommandSent(word, FTransport->Buffered(), appendLineEnd);
    const std::string_view lineEnd = appendLineEnd ? LineEnd : std::string_view();
    if (FLog) {
        FLog->WriteCommand(line, lineEnd);
        FLog->Flush();
    }
    // The line and its end go out in one write, from a buffer the connection keeps.
    FSendLine.assign(line);
    FSendLine += lineEnd;
    FTransport->Write(FSendLine, FWord);  // closes the connection when it fails
    if (FSendLine.capacity() > SendLineKept) std::string().swap(FSendLine);
    FLastSent = Clock::now();
    if (appendLineEnd || !line.empty()) FLineOpen = !appendLineEnd;
}

std::shared_ptr<Reply> Connection::Read(Clock::time_point start) {
    if (FWeb) return FWeb->Read();
    FReader.StartReply(start);
    for (;;) {
        const std::string_view buffered = FTransport->Buffered();
        const size_t taken = FReader.Feed(buffered);
        if (taken > 0) {
            Log(buffered.substr(0, taken));
            FTransport->Consume(taken);
        }
        if (FReader.ReplyComplete()) return FReader.TakeReply();
        ThrowIfReaderFailed();
        AwaitBytes();
    }
}

// Waits for more bytes within the read timeout and what is left of the reply's time limit.
void Connection::AwaitBytes() {
    FlushLog();
    // Checked before the wait too: bytes that keep coming never let a wait fail.
    if (FReader.OutOfTime(Clock::now())) ThrowIfReaderFailed();
    const auto status = FReader.ReceivesInPlace() && FTransport->Buffered().empty()
                            ? ReceiveIntoReply()
                            : FTransport->Receive(FReader.Deadline());
    if (status == platform::ReceiveStatus::Received) return;
    if (FReader.OutOfTime(Clock::now())) ThrowIfReaderFailed();
    throw TTimeoutError(CauseOf(status), std::chrono::milliseconds(std::max(FReadTimeoutMs, 0)),
                        FLanguage);
}

// Straight into the reply's own memory: a big reply is not copied on its way. Bytes after its
// end go back to the stream, for the next reply.
platform::ReceiveStatus Connection::ReceiveIntoReply() {
    const std::span<char> room = FReader.ReplyRoom();
    const auto result = FTransport->ReceiveInto(room, FReader.Deadline());
    if (result.Status != platform::ReceiveStatus::Received) return result.Status;
    const std::string_view received(room.data(), result.Count);
    const size_t taken = FReader.FeedReceived(result.Count);
    Log(received.substr(0, taken));
    FTransport->PutBack(received.substr(taken));
    return result.Status;
}

// A read at a time: a stream of events is parsed as it is taken, not all of it held first.
platform::ReceiveStatus Connection::TakeArrivedEvents(bool untilOneIsQueued) {
    if (FWeb) return platform::ReceiveStatus::TimedOut;
    size_t taken = 0;
    for (;;) {
        taken += TakeEventLines();
        if (untilOneIsQueued && FReader.HasEvents()) return platform::ReceiveStatus::TimedOut;
        if (MustStopTakingIn()) return platform::ReceiveStatus::TimedOut;
        if (taken >= EventBytesPerLook) return platform::ReceiveStatus::Received;
        const platform::ReceiveStatus status = FTransport->TakeSomeArrived();
        if (status != platform::ReceiveStatus::Received) return status;
    }
}

// The complete event lines at the front of what has arrived, taken: queued once events were
// asked for, dropped before. Returns how many bytes they were.
size_t Connection::TakeEventLines() {
    const std::string_view buffered = FTransport->Buffered();
    const size_t taken = FReader.FeedEvents(buffered);
    if (taken > 0) {
        Log(buffered.substr(0, taken));
        FTransport->Consume(taken);
    }
    ThrowIfReaderFailed();
    return taken;
}

bool Connection::AwaitClose() {
    if (FWeb) return true;  // "quit" ends the session's connection without a request
    constexpr int32_t defaultWaitMs = 5000;
    const auto deadline = platform::DeadlineAfterMs(
        FReadTimeoutMs == platform::NoLimit ? defaultWaitMs : FReadTimeoutMs);
    for (;;) {
        TakeEventLines();
        if (UnaskedBytesWaiting()) {
            Log(FTransport->Buffered());
            FlushLog();
            return false;
        }
        FlushLog();
        if (FTransport->Receive(deadline) != platform::ReceiveStatus::Received) return true;
    }
}

// Bytes at the front that no event line takes are a reply or junk: junk ends the connection,
// and an owed reply is read when its caller reads it, at most the reply limit. Reading on
// behind either would let a peer that streams grow the buffer without a bound.
bool Connection::MustStopTakingIn() const noexcept {
    const std::string_view buffered = FTransport->Buffered();
    if (buffered.empty()) return false;
    if (EventLineAt(buffered).Kind == EventLineKind::Incomplete) return false;
    const int64_t limit = FReader.Bounds().MaxReplyBytes;
    return FReader.RepliesOwed() == 0 ||
           (limit > 0 && buffered.size() > static_cast<uint64_t>(limit));
}

bool Connection::UnaskedBytesWaiting() const noexcept {
    if (FWeb) return false;
    if (FReader.RepliesOwed() > 0) return false;
    const std::string_view buffered = FTransport->Buffered();
    if (buffered.empty()) return false;
    return EventLineAt(buffered).Kind != EventLineKind::Incomplete;
}

void Connection::ThrowIfReaderFailed() const {
    const ReplyReader::Limits& limits = FReader.Bounds();
    switch (FReader.Failed()) {
        case ReplyReader::Failure::None:
            return;
        case ReplyReader::Failure::TooLarge:
            throw TReplyLimitError(
                messages::Format(FLanguage, Message::ReplyTooLarge,
                                 {VisibleText(FWord), std::to_string(limits.MaxReplyBytes)}));
        case ReplyReader::Failure::TooSlow:
            throw TReplyLimitError(messages::Format(
                FLanguage, Message::ReplyTooSlow,
                {VisibleText(FWord), DurationText(FLanguage, limits.ReplyTimeLimit)}));
        case ReplyReader::Failure::TooManyEvents:
            throw TReplyLimitError(messages::Format(FLanguage, Message::TooManyEvents,
                                                    {std::to_string(limits.MaxQueuedEvents)}));
    }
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
    if (auto failure = FLog->TakeFailure()) throw TFileError(std::move(*failure));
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
