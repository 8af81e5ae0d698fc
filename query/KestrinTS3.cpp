#include <kestrin/KestrinTS3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <thread>

#include "platform/ExecutablePath.h"
#include "query/ErrorId.h"
#include "query/EventLines.h"
#include "query/FloodWait.h"
#include "query/Greeting.h"
#include "query/Messages.h"
#include "query/Records.h"
#include "query/ReplyFramer.h"
#include "query/ReplyLimits.h"
#include "query/ReplyLines.h"
#include "query/ReplyScan.h"
#include "query/ServerListReader.h"
#include "query/ShownLine.h"
#include "query/TcpClient.h"
#if KESTRIN_SSH
#include "query/SshClient.h"
#endif
#include "query/TextCodec.h"
#include "query/TrafficLog.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

constexpr std::string_view LineEnd = "\n\r";
// Receive buffers up to this size are always kept for the next reply.
constexpr size_t ReadAheadKept = 1 << 20;
// Waits and idle times beyond this are taken as this, far from where the clock overflows.
constexpr std::chrono::milliseconds LongestWait = std::chrono::hours(24 * 365 * 10);

std::chrono::milliseconds Bounded(std::chrono::milliseconds wait) {
    return std::clamp(wait, std::chrono::milliseconds(0), LongestWait);
}

// Sets the client's Busy mark for one exchange; the operation lock keeps exchanges apart.
class BusyMark {
  public:
    explicit BusyMark(std::atomic_flag& flag) : FFlag(flag) {
        FFlag.test_and_set(std::memory_order_acquire);
    }
    ~BusyMark() { FFlag.clear(std::memory_order_release); }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

  private:
    std::atomic_flag& FFlag;
};

// A command line begun with room for parameters of about valueBytes, so that adding them (their
// escapes included) does not grow it step by step.
std::string BeginLine(std::string_view command, size_t valueBytes) {
    std::string line;
    line.reserve(command.size() + 48 + valueBytes + valueBytes / 4);
    line = command;
    return line;
}

std::string FirstWord(const std::string& command) {
    return command.substr(0, command.find(' '));
}

bool HoldsCompleteReply(std::string_view bytes) {
    ReplyFramer framer;
    framer.Feed(bytes);
    return framer.Complete();
}

TConnectOptions WithLog(bool logTraffic) {
    TConnectOptions options;
    options.LogTraffic = logTraffic;
    return options;
}

}  // namespace

// ---- The connection ----

namespace {

std::unique_ptr<Transport> MakeSshClient([[maybe_unused]] const std::string& host,
                                         [[maybe_unused]] uint16_t port, [[maybe_unused]] bool ipv6,
                                         [[maybe_unused]] const TConnectOptions& options) {
#if KESTRIN_SSH
    return std::make_unique<SshClient>(
        SshEndpoint{host, port, ipv6, options.HostKey, options.KnownHostsPath}, options.Timeout);
#else
    throw TNetworkError(std::string(messages::SshNotBuilt));
#endif
}

}  // namespace

TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, bool LogTraffic)
    : TKestrinTS3(Host, Port, WithLog(LogTraffic)) {}

TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, const TConnectOptions& Options)
    : FReceiveScan(std::make_unique<ReplyScan>()) {
    if (Options.LogTraffic) {
        const std::string path = Options.LogPath.empty()
                                     ? platform::ExecutableDirectory() + "KestrinTS3.log"
                                     : Options.LogPath;
        FLogStream = std::make_unique<TrafficLog>(path);
    }
    const bool ipv6 = !Host.empty() && Host.front() == '[';
    const auto port = static_cast<uint16_t>(Port & 0xFFFF);
    if (Options.Protocol == TProtocol::Ssh) {
        // The handshake and the host-key check; the greeting follows the SSH login.
        FClient = MakeSshClient(Host, port, ipv6, Options);
        SetReadTimeout(Options.Timeout);
        return;
    }
    FClient = std::make_unique<TcpClient>(Host, port, ipv6, Options.Timeout);
    SetReadTimeout(Options.Timeout);
    // Nothing is sent to a peer that does not speak ServerQuery: a login line would hand the
    // password to whatever listens there.
    AwaitGreeting(*FClient, Host, port);
}

TKestrinTS3::~TKestrinTS3() {
    StopKeepalive();
}

void TKestrinTS3::Close(std::unique_ptr<TKestrinTS3>& client) {
    // Destroys the client and leaves the caller's pointer null; a pointer that is already null
    // stays so.
    client.reset();
}

void TKestrinTS3::SetReadTimeout(int32_t milliseconds) {
    const std::lock_guard operation(FOperation);
    FClient->SetReadTimeout(milliseconds);
}

void TKestrinTS3::SetReadTimeout(std::chrono::milliseconds timeout) {
    using Limit = std::numeric_limits<int32_t>;
    // Clamped before the cast, which would otherwise change large values: -5 ms becomes 0, and
    // 3,000,000,000 ms becomes 2,147,483,647.
    SetReadTimeout(static_cast<int32_t>(std::clamp<int64_t>(timeout.count(), 0, Limit::max())));
}

bool TKestrinTS3::Busy() const noexcept {
    return FBusy.test(std::memory_order_acquire);
}

bool TKestrinTS3::Connected() const noexcept {
    return FClient && FClient->Connected();
}

// ---- One exchange: a line out, a reply in ----

void TKestrinTS3::SendRaw(const std::string& Command, bool WaitForReply, bool AppendLineEnd) {
    const std::lock_guard operation(FOperation);
    Send(Command, WaitForReply, AppendLineEnd);
}

void TKestrinTS3::Send(const std::string& command, bool waitForReply, bool appendLineEnd) {
    // An unsent command must never pass for a successful one: CheckError would read the
    // previous reply again.
    if (!Connected())
        throw TNetworkError(messages::Format(messages::NotConnected, {FirstWord(command)}));

    BusyMark mark(FBusy);
    // A complete reply already waiting was asked for by no command: the server is a reply
    // ahead, and every later command would take the reply of the one before it for its own.
    // What has arrived since the last reply counts too, not only what a read already took.
    // (A reply that arrives after the line is written is read as the line's own: that window
    // stays, see the class comment.)
    FClient->TakeWaiting();
    if (FEventsOn) TakeEventLines();
    if (FRepliesOwed == 0 && HoldsCompleteReply(FClient->Buffered())) {
        FClient->Close();
        throw TNetworkError(messages::Format(messages::UnaskedReply, {FirstWord(command)}));
    }
    // Whatever the server sent before the first command is its greeting.
    if (FFirstReply && FRepliesOwed == 0)
        FGreetingLines = SplitReplyLines(FClient->Buffered()).size();
    FReceiveBuffer.clear();
    FReceiveScan->Reset();
    FReceiveIsReply = false;
    FLastCommand.assign(command, 0, command.find(' '));
    const std::string_view lineEnd = appendLineEnd ? LineEnd : std::string_view();
    if (FLogStream) {
        FLogStream->WriteCommand(command, lineEnd);
        FLogStream->Flush();
    }
    // The line and its end go out in one write, from a buffer the connection keeps.
    FSendLine.assign(command);
    FSendLine += lineEnd;
    FClient->Write(FSendLine, FLastCommand);  // closes the connection when it fails
    if (FSendLine.capacity() > ReadAheadKept) std::string().swap(FSendLine);
    const auto sent = Clock::now();
    FLastSent.store(sent.time_since_epoch().count(), std::memory_order_relaxed);
    // From now on the server may send events at any time, its reply included.
    if (FLastCommand == "servernotifyregister") FEventsOn = true;
    // A line that is complete draws one reply; without waiting for it here, that reply is read
    // as the reply of the next command that waits.
    if (appendLineEnd) ++FRepliesOwed;
    if (waitForReply) ReadReply(sent);
    ReportLogFailure();
}

void TKestrinTS3::ReceiveResponse() {
    const std::lock_guard operation(FOperation);
    {
        BusyMark mark(FBusy);
        ReadReply(Clock::now());
    }
    ReportLogFailure();
}

// The bytes of one reply, from what the socket holds and then from waits for more, each wait
// bounded by the read timeout and by what is left of the reply's time limit, which runs from
// START (when the command went out).
void TKestrinTS3::ReadReply(Clock::time_point start) {
    const auto deadline = ReplyDeadline(ReplyTimeLimitMs, start);
    // A reply read without a command of its own follows the last one in the receive buffer.
    if (FReceiveIsReply) {
        FReceiveBuffer = FReplyBytes;
        FReceiveScan->Reset();
        FReceiveIsReply = false;
    }
    // Waits for more bytes within the read timeout and what is left of the time limit.
    const auto awaitBytes = [&] {
        if (FLogStream) FLogStream->Flush();
        // Checked before the wait too: bytes that keep coming never let a wait fail.
        const auto now = Clock::now();
        if (now >= deadline) throw TooSlow(FLastCommand, ReplyTimeLimitMs);
        const auto status = FClient->Receive(WaitLimitMs(deadline, now));
        if (status != platform::ReceiveStatus::Received) {
            if (Clock::now() >= deadline) throw TooSlow(FLastCommand, ReplyTimeLimitMs);
            throw TTimeoutError(CauseOf(status));
        }
    };
    try {
        ReplyFramer framer;
        // With events on, the reply is fed a line at a time, so that each line's start is seen.
        bool lineStart = FReceiveBuffer.empty() || FReceiveBuffer.ends_with("\n\r");
        while (!framer.Complete()) {
            std::string_view available = FClient->Buffered();
            if (FEventsOn && lineStart) {
                const EventLine event = EventLineAt(available);
                if (event.Kind == EventLineKind::Complete) {
                    QueueEvent(available.substr(0, event.Length));
                    continue;
                }
                if (event.Kind == EventLineKind::Incomplete) available = {};
            }
            if (available.empty()) {
                awaitBytes();
                continue;
            }
            if (FEventsOn) {
                const size_t end = LineEndIn(available, FReceiveBuffer.ends_with('\n'));
                lineStart = end != std::string_view::npos;
                if (lineStart) available = available.substr(0, end);
            }
            const std::string_view taken = available.substr(0, framer.Feed(available));
            if (MaxReplyBytes > 0 &&
                FReceiveBuffer.size() + taken.size() > static_cast<uint64_t>(MaxReplyBytes))
                throw TooLarge(FLastCommand, MaxReplyBytes);
            FReceiveBuffer.append(taken);
            FReceiveScan->Extend(FReceiveBuffer);
            if (FLogStream) FLogStream->WriteReceived(taken);
            FClient->Consume(taken.size());
        }
        TakeReply();
        if (FRepliesOwed > 0) --FRepliesOwed;
    } catch (...) {
        // Whatever is left of this reply must not be read as the reply of a later command.
        FClient->Close();
        if (FLogStream) FLogStream->Flush();
        RaiseReadFailure(std::current_exception(), FLastCommand);
    }
}

// A complete reply becomes the last reply: its bytes move, its text is the bytes themselves
// when they are well-formed UTF-8 (the usual case, without a copy) or a repaired copy, and its
// lines are views into that text. What its bytes are was learned as they arrived.
void TKestrinTS3::TakeReply() {
    ReplyScan& scan = *FReceiveScan;
    FReplyBytes.swap(FReceiveBuffer);
    // The buffer now holds the reply before. It is kept for the next one while it is not much
    // bigger than this reply: a big list read again fills it without growing it anew, and the
    // memory goes back once the replies are small again.
    if (FReceiveBuffer.capacity() > std::max(ReadAheadKept, 2 * FReplyBytes.size()))
        std::string().swap(FReceiveBuffer);
    else
        FReceiveBuffer.clear();
    FReceiveIsReply = true;
    FDecodedReply.clear();
    if (scan.WellFormed(FReplyBytes)) {
        scan.SplitLines(FReplyBytes, FLines);
    } else {
        FDecodedReply = FReplyBytes;
        RepairUtf8(FDecodedReply);
        SplitReplyLines(FDecodedReply, FLines);
    }
    scan.Reset();
    FResponseLinesMade = false;
    // The greeting's lines are never the first reply's own, whether they arrived before its
    // command went out or (over SSH, the welcome line) after it.
    if (FFirstReply)
        FOwnLinesFrom =
            std::max(std::min(FGreetingLines, FLines.size()), GreetingLineCount(FLines));
    else
        FOwnLinesFrom = 0;
    FFirstReply = false;
}

// A log that could not be written is reported once the exchange is over: the connection and
// the reply (in ResponseLines) are as good as without the log. The exchange's bytes are
// written out first, so that a failure shows with the command at hand, the last one included.
void TKestrinTS3::ReportLogFailure() {
    if (!FLogStream) return;
    FLogStream->Flush();
    if (auto failure = FLogStream->TakeFailure()) throw TFileError(std::move(*failure));
}

// ---- The last reply ----

const std::vector<std::string>& TKestrinTS3::ResponseLines() const {
    if (!FResponseLinesMade) {
        FResponseLines.assign(FLines.begin(), FLines.end());
        FResponseLinesMade = true;
    }
    return FResponseLines;
}

const std::string& TKestrinTS3::GetDataLine() const {
    static const std::string None;
    const std::vector<std::string>& lines = ResponseLines();
    if (lines.size() < FOwnLinesFrom + 2) return None;
    return lines[lines.size() - 2];
}

std::string_view TKestrinTS3::DataLineView() const {
    if (FLines.size() < FOwnLinesFrom + 2) return {};
    return FLines[FLines.size() - 2];
}

std::string TKestrinTS3::GetDataValue(std::string_view key) const {
    const std::lock_guard operation(FOperation);
    return codec::GetValue(key, DataLineView());
}

int64_t TKestrinTS3::GetDataInt64Value(std::string_view key) const {
    const std::lock_guard operation(FOperation);
    return codec::GetInt64Value(key, DataLineView());
}

// ---- The error check ----

void TKestrinTS3::CheckError(TError& error) {
    const std::lock_guard operation(FOperation);
    error = ReadErrorLine();
    Examine(error);
}

// A failure in error is raised, and a refusal for lack of a permission costs one more exchange
// first: the lookup of the permission's name.
void TKestrinTS3::Examine(TError& error) {
    if (!Refused(error.Id)) return;
    if (ResolvePermissionNames && error.FailedPermId > 0)
        error.MissingPermission = LookUpPermissionName(error);
    throw TTS3Error(error);
}

// The same for the last reply, whose error id is errorId: only a refusal needs its whole error
// line read.
void TKestrinTS3::Examine(int64_t errorId) {
    if (!Refused(errorId)) return;
    TError error = ReadErrorLine();
    Examine(error);
}

bool TKestrinTS3::Refused(int64_t errorId) const {
    return errorId > 0 && !(errorId == EmptyResultId && IgnoreEmptyResult);
}

// The last line of the last reply.
std::string_view TKestrinTS3::ErrorLine() const {
    if (FLines.empty()) throw TListIndexError(std::string(messages::NoReply));
    return FLines.back();
}

// The id of the error line: its first word "id=...". An id that is not a plain decimal number
// of 0 or above cannot tell success from failure; rather than take it for either, the
// connection ends.
int64_t TKestrinTS3::ReadErrorId() {
    const std::string_view line = ErrorLine();
    if (const auto id = ErrorIdOf(line)) return *id;
    FClient->Close();
    throw TProtocolError(messages::Format(messages::ErrorLineWithoutId,
                                          {VisibleText(FLastCommand), ShownLine(line)}));
}

TError TKestrinTS3::ReadErrorLine() {
    TError error;
    error.Id = ReadErrorId();
    error.Command = FLastCommand;
    static constexpr std::array<std::string_view, 2> Keys{"msg", "failed_permid"};
    const auto values = codec::FindRawValues(ErrorLine(), Keys);
    if (values[0].Found) error.Msg = codec::Unescape(values[0].Text);
    error.FailedPermId = codec::ToInt64OrMarker(values[1]);
    return error;
}

// "#ID (name)" from the server's "permget"; the built-in table's guess when the lookup fails
// in any way, and at once for a refused "permget" itself, which is not looked up again.
std::string TKestrinTS3::LookUpPermissionName(const TError& error) {
    std::string number = "#";
    number += std::to_string(error.FailedPermId);
    if (error.Command != "permget") {
        try {
            std::string line = "permget";
            codec::AppendParam(line, "permid", error.FailedPermId);
            if (!Refused(Exchange(line)))
                return number + " (" + codec::GetValue("permsid", DataLineView()) + ")";
        } catch (...) {
            // Any failure of the lookup ends in the built-in table below.
        }
    }
    return number + FallbackPermissionName(error.FailedPermId);
}

// ---- Commands ----

// A command's whole operation, under the operation lock: the exchange, the error check, and
// the reading of its result from the reply (read).
template <class Read>
auto TKestrinTS3::Run(const std::string& line, Read read) {
    const std::lock_guard operation(FOperation);
    Examine(Exchange(line));
    return read();
}

void TKestrinTS3::Run(const std::string& line) {
    Run(line, [] {});
}

// The line goes out with its line end and the reply comes in; a flood refusal is waited out
// and the line sent again, when asked to. Returns the id of the reply's error line.
int64_t TKestrinTS3::Exchange(const std::string& line) {
    Send(line, true, true);
    int64_t errorId = ReadErrorId();
    for (int retries = 0; WaitOnFlood && errorId == FloodingId && retries < FloodRetriesPerCommand;
         ++retries) {
        const auto seconds = FloodWaitSeconds(ErrorLine());
        if (!seconds || *seconds * 1000 > FloodWaitBudgetMs - FFloodWaitedMs) break;
        FFloodWaitedMs += *seconds * 1000;
        std::this_thread::sleep_for(std::chrono::seconds(*seconds));
        Send(line, true, true);
        errorId = ReadErrorId();
    }
    return errorId;
}

void TKestrinTS3::SendCommand(const std::string& command, const std::vector<std::string>& keys,
                              const std::vector<std::string>& values) {
    std::string line = command;
    for (size_t i = 0; i < keys.size(); ++i) {
        // A key without a value is sent with an empty one.
        codec::AppendParam(line, keys[i], i < values.size() ? values[i] : std::string());
    }
    Run(line);
}

void TKestrinTS3::SendCommandParam(const std::string& command, const std::string& key,
                                   const std::string& value) {
    std::string line = BeginLine(command, key.size() + value.size());
    codec::AppendParam(line, key, value);
    Run(line);
}

void TKestrinTS3::Login(const std::string& loginName, const std::string& password) {
    {
        // Over SSH the login is the transport's own; no "login" line is sent.
        const std::lock_guard operation(FOperation);
        if (FClient->Authenticate(loginName, password)) return;
    }
    std::string line = "login";
    codec::AppendParam(line, "client_login_name", loginName);
    codec::AppendParam(line, "client_login_password", password);
    Run(line);
}

void TKestrinTS3::Use(int64_t serverId, bool virtualFlag) {
    std::string line = "use";
    codec::AppendParam(line, "sid", serverId);
    if (virtualFlag) line += " -virtual";
    Run(line);
}

TServerListResponse TKestrinTS3::ServerList(bool uidFlag, bool shortFlag, bool onlyOfflineFlag) {
    std::string line = "serverlist";
    if (uidFlag) line += " -uid";
    if (shortFlag) line += " -short";
    if (onlyOfflineFlag) line += " -onlyoffline";
    return Run(line, [&] { return ReadServerList(DataLineView(), uidFlag, shortFlag); });
}

void TKestrinTS3::ServerStop(int64_t serverId) {
    std::string line = "serverstop";
    codec::AppendParam(line, "sid", serverId);
    Run(line);
}

void TKestrinTS3::SendTextMessage(uint8_t targetMode, int64_t target, const std::string& message) {
    std::string line = BeginLine("sendtextmessage", message.size());
    codec::AppendParam(line, "targetmode", int64_t{targetMode});
    codec::AppendParam(line, "target", target);
    codec::AppendParam(line, "msg", message);
    Run(line);
}

void TKestrinTS3::ClientUpdate(const std::string& key, const std::string& value) {
    // Sends one property per call; changing several takes several commands.
    SendCommandParam("clientupdate", key, value);
}

TPermGetResponse TKestrinTS3::PermGet(int64_t permissionId) {
    std::string line = "permget";
    codec::AppendParam(line, "permid", permissionId);
    return Run(line, [&] {
        const std::string_view data = DataLineView();
        TPermGetResponse permission;
        permission.PermSid = codec::GetValue("permsid", data);
        permission.PermId = codec::GetInt64Value("permid", data);
        permission.PermValue = codec::GetInt64Value("permvalue", data);
        return permission;
    });
}

std::vector<TRecord> TKestrinTS3::Execute(const TCommand& command) {
    const std::string line = command.Line();  // a line that cannot be made is never sent
    return Run(line, [&] { return DataRecords(); });
}

// The records of the last reply's data line; none when the reply has no line of its own
// before its error line.
std::vector<TRecord> TKestrinTS3::DataRecords() const {
    if (FLines.size() < FOwnLinesFrom + 2) return {};
    return ParseRecords(DataLineView());
}

void TKestrinTS3::Quit() {
    StopKeepalive();
    const std::lock_guard operation(FOperation);
    if (!Connected()) return;
    try {
        Examine(Exchange("quit"));
    } catch (...) {
        FClient->Close();
        throw;
    }
    FClient->Close();
}

// ---- Events ----

// One event line (with its LF CR) from the front of the received bytes into the queue.
void TKestrinTS3::QueueEvent(std::string_view line) {
    if (FLogStream) FLogStream->WriteReceived(line);
    std::string text(line.substr(0, line.size() - LineEnd.size()));
    RepairUtf8(text);
    FClient->Consume(line.size());
    const size_t blank = text.find(' ');
    TEvent event;
    event.Name = text.substr(0, blank);
    if (blank != std::string::npos)
        event.Records = ParseRecords(std::string_view(text).substr(blank + 1));
    FEvents.push_back(std::move(event));
    if (MaxQueuedEvents > 0 && FEvents.size() > MaxQueuedEvents) {
        FClient->Close();
        throw TReplyLimitError(
            messages::Format(messages::TooManyEvents, {std::to_string(MaxQueuedEvents)}));
    }
}

// The complete event lines at the front of the received bytes into the queue.
void TKestrinTS3::TakeEventLines() {
    for (;;) {
        const std::string_view available = FClient->Buffered();
        const EventLine event = EventLineAt(available);
        if (event.Kind != EventLineKind::Complete) return;
        QueueEvent(available.substr(0, event.Length));
    }
}

std::vector<TEvent> TKestrinTS3::TakeEvents() {
    const std::lock_guard operation(FOperation);
    if (FEventsOn && Connected()) {
        FClient->TakeWaiting();
        TakeEventLines();
    }
    std::vector<TEvent> events(std::make_move_iterator(FEvents.begin()),
                               std::make_move_iterator(FEvents.end()));
    FEvents.clear();
    return events;
}

std::optional<TEvent> TKestrinTS3::WaitForEvent(std::chrono::milliseconds timeout) {
    const std::lock_guard operation(FOperation);
    const auto deadline = Clock::now() + Bounded(timeout);
    for (;;) {
        if (Connected()) {
            FClient->TakeWaiting();
            if (FEventsOn) TakeEventLines();
        }
        if (!FEvents.empty()) {
            TEvent event = std::move(FEvents.front());
            FEvents.pop_front();
            return event;
        }
        if (!Connected()) throw TNetworkError(std::string(messages::EventWaitEnded));
        const std::string_view available = FClient->Buffered();
        const bool eventBegun = EventLineAt(available).Kind == EventLineKind::Incomplete;
        if (!available.empty() && !eventBegun) {
            // A reply still owed is read by the command that waits for it; anything else was
            // asked for by nobody.
            if (FRepliesOwed > 0) return std::nullopt;
            FClient->Close();
            throw TNetworkError(std::string(messages::UnaskedData));
        }
        if (KeepaliveDue()) {
            Exchange("whoami");
            continue;
        }
        auto until = deadline;
        if (FKeepaliveIdle.count() > 0) until = std::min(until, NextKeepalive());
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        const auto status = FClient->Receive(WaitLimitMs(until, now), Transport::OnTimeout::Keep);
        if (status == platform::ReceiveStatus::TimedOut) continue;
        if (status != platform::ReceiveStatus::Received) {
            if (FLogStream) FLogStream->Flush();
            throw TNetworkError(std::string(messages::EventWaitEnded));
        }
    }
}

// ---- Keepalive ----

// When the idle time since the last line sent runs out.
Clock::time_point TKestrinTS3::NextKeepalive() const {
    return Clock::time_point(Clock::duration(FLastSent.load())) + FKeepaliveIdle;
}

bool TKestrinTS3::KeepaliveDue() const {
    return FKeepaliveIdle.count() > 0 && Connected() && Clock::now() >= NextKeepalive();
}

void TKestrinTS3::SetKeepalive(std::chrono::milliseconds idle) {
    // Callers on several threads start and stop the one thread in turn.
    const std::lock_guard control(FKeepaliveControl);
    StopKeepaliveThread();
    {
        const std::lock_guard operation(FOperation);
        FKeepaliveIdle = Bounded(idle);
        if (FLastSent.load() == 0) FLastSent.store(Clock::now().time_since_epoch().count());
    }
    if (FKeepaliveIdle.count() == 0) return;
    FKeepaliveStop = false;
    FKeepalive = std::thread([this] { KeepaliveLoop(); });
}

void TKestrinTS3::StopKeepalive() {
    const std::lock_guard control(FKeepaliveControl);
    StopKeepaliveThread();
}

void TKestrinTS3::StopKeepaliveThread() {
    {
        const std::lock_guard lock(FKeepaliveMutex);
        FKeepaliveStop = true;
    }
    FKeepaliveWake.notify_all();
    if (FKeepalive.joinable()) FKeepalive.join();
}

// The keepalive's thread: when nothing has been sent for the idle time, "whoami" goes out,
// unless an operation runs (it sends lines of its own, or keeps the connection alive while it
// waits for events). A keepalive that fails leaves the connection closed.
void TKestrinTS3::KeepaliveLoop() {
    constexpr auto Retry = std::chrono::milliseconds(20);
    std::unique_lock lock(FKeepaliveMutex);
    const auto stopping = [this] { return FKeepaliveStop; };
    for (;;) {
        if (FKeepaliveWake.wait_until(lock, NextKeepalive(), stopping)) return;
        std::unique_lock operation(FOperation, std::try_to_lock);
        if (!operation.owns_lock()) {
            if (FKeepaliveWake.wait_for(lock, Retry, stopping)) return;
            continue;
        }
        if (!Connected()) return;
        if (!KeepaliveDue()) continue;
        try {
            Exchange("whoami");
        } catch (...) {
            return;  // the connection is closed; the next operation says so
        }
    }
}

// ---- The text codec ----

std::string TKestrinTS3::Escape(std::string_view value) {
    // The codec functions work on their arguments alone and need no core, so no connection is
    // involved.
    return codec::Escape(value);
}

std::string TKestrinTS3::Unescape(std::string_view text) {
    return codec::Unescape(text);
}

std::string TKestrinTS3::FormatParam(std::string_view key, std::string_view value) {
    return codec::FormatParam(key, value);
}

std::string TKestrinTS3::GetValue(std::string_view key, std::string_view line) {
    return codec::GetValue(key, line);
}

int64_t TKestrinTS3::GetInt64Value(std::string_view key, std::string_view line) {
    return codec::GetInt64Value(key, line);
}

std::string TKestrinTS3::DecodeUtf8(std::string_view bytes) {
    // RepairUtf8 changes its argument in place, hence the copy; the caller's bytes stay as they
    // were.
    std::string text(bytes);
    RepairUtf8(text);
    return text;
}

}  // namespace kestrin
