#include "query/session/ClientCore.h"

#include <algorithm>
#include <new>
#include <thread>

#include "platform/SocketWait.h"
#include "query/core/ErrorId.h"
#include "query/core/PermissionLookup.h"
#include "query/core/TextCodec.h"
#include "query/session/PermissionQuery.h"

namespace kestrin {

namespace {

using platform::Clock;

// Idle times beyond this are taken as this, far from where the clock overflows.
constexpr std::chrono::milliseconds LongestIdle = std::chrono::hours(24 * 365 * 10);

// Marks the client busy for one exchange; the operation lock keeps exchanges apart.
class BusyMark {
  public:
    explicit BusyMark(std::atomic<bool>& busy) : FBusy(busy) {
        FBusy.store(true, std::memory_order_release);
    }
    ~BusyMark() { FBusy.store(false, std::memory_order_release); }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

  private:
    std::atomic<bool>& FBusy;
};

std::string_view FirstWord(std::string_view line) {
    return line.substr(0, line.find(' '));
}

[[noreturn]] void Fail(Failure failure) {
    throw FailureCarrier{std::move(failure)};
}

// Before the connection is made, a failure has no connection to close.
Connection Connect(const std::string& host, int64_t port, const TConnectOptions& options) {
    try {
        return Connection(host, port, options);
    } catch (const FailureCarrier& carried) {
        RaiseFailure(carried.Value, options.Language);
    }
}

}  // namespace

TKestrinTS3::ClientCore::ClientCore(const std::string& host, int64_t port,
                                    const TConnectOptions& options)
    : FLanguage(options.Language),
      FConnection(Connect(host, port, options)),
      FFlood({options.WaitOnFlood, options.FloodRetriesPerCommand, options.FloodWaitBudget}),
      FPacingMode(options.Pacing.Mode),
      FPacing(PacingLimitOf(options.Pacing)),
      FKeepalive([this] { return KeepaliveStep(); }) {}

// The keepalive's exchange is ended rather than waited for: a server that does not answer its
// "whoami" must not hold the destructor for a read timeout, or for ever without one.
TKestrinTS3::ClientCore::~ClientCore() {
    FConnection.Interrupt();
    FKeepalive.Stop();
}

// ---- Settings ----

void TKestrinTS3::ClientCore::SetReadTimeout(int32_t milliseconds) {
    RunOperation([&] { FConnection.SetReadTimeout(milliseconds); });
}

void TKestrinTS3::ClientCore::SetResolvePermissionNames(bool resolve) {
    const std::lock_guard operation(FOperation);
    FResolvePermissionNames = resolve;
}

bool TKestrinTS3::ClientCore::ResolvePermissionNames() const {
    const std::lock_guard operation(FOperation);
    return FResolvePermissionNames;
}

void TKestrinTS3::ClientCore::SetIgnoreEmptyResult(bool ignore) {
    const std::lock_guard operation(FOperation);
    FIgnoreEmptyResult = ignore;
}

bool TKestrinTS3::ClientCore::IgnoreEmptyResult() const {
    const std::lock_guard operation(FOperation);
    return FIgnoreEmptyResult;
}

// ---- One exchange: a line out, a reply in ----

void TKestrinTS3::ClientCore::SendRaw(std::string_view line, bool waitForReply,
                                      bool appendLineEnd) {
    RunOperation([&] { ExchangeOnce(line, &FExchanges.Mine(), waitForReply, appendLineEnd); });
}

void TKestrinTS3::ClientCore::ReceiveResponse() {
    RunOperation([&] {
        LastExchange& record = FExchanges.Mine();
        {
            const BusyMark busy(FBusy);
            ReadReply(&record, Clock::now());
        }
        FConnection.ReportLogFailure();
    });
}

// Asked again after each sleep: a sleep may end early (Windows' Sleep counts whole
// milliseconds, and a line sent a moment before the window ends is the line it refuses).
void TKestrinTS3::ClientCore::WaitForPace() {
    for (auto wait = FPacing.WaitBefore(Clock::now()); wait.count() > 0;
         wait = FPacing.WaitBefore(Clock::now()))
        std::this_thread::sleep_for(wait);
}

// The line out and, when asked, its reply in, for record (the calling thread's; none for the
// keepalive, whose exchange no thread's accessors show).
std::shared_ptr<Reply> TKestrinTS3::ClientCore::ExchangeOnce(std::string_view line,
                                                             LastExchange* record,
                                                             bool waitForReply, bool appendLineEnd,
                                                             const TCommand* command) {
    const std::string_view word = FirstWord(line);
    if (FPacing.Limited()) WaitForPace();
    FConnection.CheckBeforeSend(word);
    std::shared_ptr<Reply> reply;
    {
        const BusyMark busy(FBusy);
        if (record) record->Sent(word);
        FConnection.Send(line, word, appendLineEnd, command);
        // A line that is complete draws one reply; without waiting for it here, that reply is
        // read as the reply of the next command that waits.
        if (waitForReply) reply = ReadReply(record, FConnection.LastSent());
        // Counted once its reply is in: the server took the line before, so it never counts
        // two lines closer together than the pacing did.
        if (FPacing.Limited()) FPacing.Sent(Clock::now());
    }
    if (record)
        FConnection.ReportLogFailure();
    else
        FConnection.FlushLog();
    return reply;
}

// The reply, which becomes what record shows. An error line whose id is not a plain decimal
// number of 0 or above cannot tell success from failure: rather than take it for either, the
// conversation fails with it and the connection ends. Once a line waits for its reply, whatever
// ends the read leaves its outcome unknown, running out of memory included.
std::shared_ptr<Reply> TKestrinTS3::ClientCore::ReadReply(LastExchange* record,
                                                          Clock::time_point start) {
    const bool owed = FConnection.RepliesOwed() > 0;
    try {
        return ReadOwnReply(record, start);
    } catch (FailureCarrier& carried) {
        if (owed) carried.Value.OutcomeUnknown = true;
        throw;
    } catch (const std::bad_alloc&) {
        if (!owed) throw;
        Failure failure = FailureOf(Failure::Kind::OutOfMemory);
        failure.Word = FConnection.Word();
        failure.OutcomeUnknown = true;
        Fail(std::move(failure));
    }
}

std::shared_ptr<Reply> TKestrinTS3::ClientCore::ReadOwnReply(LastExchange* record,
                                                             Clock::time_point start) {
    std::shared_ptr<Reply> reply;
    try {
        reply = FConnection.Read(start);
    } catch (...) {
        if (record) record->Failed(FConnection.TakePartial());
        throw;
    }
    if (record) FConnection.Recycle(record->Received(reply));
    // The reply stands in the record, and the failure the conversation took from it is raised.
    FConnection.RaiseIfFailed();
    return reply;
}

// A command would read the reply owed to a line sent without waiting as its own: a refused stop
// would pass on the reply of the line before it. That reply stays for ReceiveResponse. (On a
// closed connection nothing is owed any more: the command learns that it is closed.)
void TKestrinTS3::ClientCore::RefuseWhileAReplyIsOwed(std::string_view word) const {
    if (FConnection.RepliesOwed() == 0 || !FConnection.Connected()) return;
    Failure failure = FailureOf(Failure::Kind::ReplyStillOwed);
    failure.Word = word;
    failure.Part = FConnection.Word();
    Fail(std::move(failure));
}

// The exchange of a command: a flood refusal is waited out and the line sent again, as the
// flood policy says.
std::shared_ptr<Reply> TKestrinTS3::ClientCore::Exchange(std::string_view line,
                                                         LastExchange& record,
                                                         const TCommand* command) {
    std::shared_ptr<Reply> reply = ExchangeOnce(line, &record, true, true, command);
    for (int retries = 0;; ++retries) {
        const auto wait = FFlood.RetryAfter(*reply, retries);
        if (!wait) return reply;
        std::this_thread::sleep_for(*wait);
        reply = ExchangeOnce(line, &record, true, true, command);
    }
}

// ---- The error check ----

void TKestrinTS3::ClientCore::CheckError(TError& error) {
    RunOperation([&] {
        const LastExchange& record = FExchanges.Mine();
        const std::shared_ptr<Reply> reply = record.Answer();
        if (!reply) Fail(FailureOf(Failure::Kind::NoReply));
        // A reply that ended the connection for want of an id still tells no outcome.
        if (!reply->ErrorId()) {
            FConnection.Close();
            Failure failure = FailureOf(Failure::Kind::ErrorLineWithoutId);
            failure.Word = record.Command();
            failure.Line = reply->ErrorLine();
            failure.OutcomeUnknown = true;
            Fail(std::move(failure));
        }
        error = reply->ReadError(record.Command());
        if (IsRefusal(error.Id)) RaiseRefusal(error);
    });
}

// Only a refusal needs the whole error line read.
void TKestrinTS3::ClientCore::RaiseIfRefused(const Reply& reply, const std::string& command) {
    if (!IsRefusal(*reply.ErrorId())) return;
    TError error = reply.ReadError(command);
    RaiseRefusal(error);
}

// A refusal for lack of a permission costs one more exchange first: the lookup of the
// permission's name.
void TKestrinTS3::ClientCore::RaiseRefusal(TError& error) {
    const PermissionLookup lookup(error.Command, error.FailedPermId, FResolvePermissionNames);
    if (lookup.NamesPermission()) error.MissingPermission = lookup.Text(LookUpPermission(lookup));
    Failure failure = FailureOf(Failure::Kind::Refused);
    failure.Refusal = error;
    failure.ClosesConnection = !FConnection.Connected();
    Fail(std::move(failure));
}

bool TKestrinTS3::ClientCore::IsRefusal(int64_t errorId) const noexcept {
    return kestrin::IsRefusal(errorId, FIgnoreEmptyResult);
}

// The permission's permsid from the server, when the lookup asks for one; nothing when it
// fails in any way, which the refusal does not report as its own.
std::optional<std::string> TKestrinTS3::ClientCore::LookUpPermission(
    const PermissionLookup& lookup) {
    if (!lookup.AsksServer()) return std::nullopt;
    try {
        const TCommand permget = PermissionQuery(lookup);
        const std::shared_ptr<Reply> reply =
            Exchange(CommandLine::Of(permget), FExchanges.Mine(), &permget);
        if (!IsRefusal(*reply->ErrorId())) return codec::GetValue("permsid", reply->DataLine());
    } catch (...) {
        CloseIfBroken(std::current_exception(), FConnection);
    }
    return std::nullopt;
}

// ---- Session ----

bool TKestrinTS3::ClientCore::Authenticate(const std::string& user, const std::string& password) {
    return RunOperation([&] { return FConnection.Authenticate(user, password); });
}

void TKestrinTS3::ClientCore::Quit() {
    {
        const std::lock_guard control(FKeepaliveControl);
        FKeepalive.Stop();
    }
    RunOperation([&] {
        if (!FConnection.Connected()) return;
        try {
            LastExchange& record = FExchanges.Mine();
            const TCommand quit("quit");
            RaiseIfRefused(*Exchange("quit", record, &quit), record.Command());
            // A reply after quit's own shows that every reply before may have been another
            // command's: a late copy of one, read as the next command's, leaves one unread.
            if (!FConnection.AwaitClose()) Fail(FailureOf(Failure::Kind::ReplyAfterQuit));
        } catch (...) {
            FConnection.Close();
            throw;
        }
        FConnection.Close();
    });
}

// A refusal, or a reply without the figures, leaves the fallback and never fails the login;
// the exchange is no thread's own, so that the login stays what the accessors show.
void TKestrinTS3::ClientCore::LearnPacing() {
    if (FPacingMode != TPacingMode::Automatic || FConnection.IsWeb()) return;
    RunOperation([&] {
        const TCommand instanceinfo("instanceinfo");
        const auto reply = ExchangeOnce("instanceinfo", nullptr, true, true, &instanceinfo);
        if (reply->ErrorId() != 0) return;
        if (const auto limit = FloodLimitOf(reply->DataLine())) FPacing.Change(*limit);
    });
}

// ---- Events ----

// Looks at what has arrived and watches the socket in its turn, and gives way to every other
// thread's command meanwhile: that command's read queues the events that arrive with its reply.
std::optional<TEvent> TKestrinTS3::ClientCore::WaitForEvent(std::chrono::milliseconds timeout) {
    if (FConnection.IsWeb()) RaiseFailure(FailureOf(Failure::Kind::WebNoEventWait), FLanguage);
    const auto start = Clock::now();
    const auto deadline = timeout.count() > 0 ? platform::DeadlineAfter(timeout, start) : start;
    for (;;) {
        if (FOperation.TakeForEvents(deadline) != OperationTurn::EventTurn::Taken)
            return std::nullopt;
        const std::lock_guard operation(FOperation, std::adopt_lock);
        std::optional<TEvent> event = RunHeld([&] {
            std::optional<TEvent> found = TakeArrivedEvent();
            // What arrives by the deadline is looked at in the same turn.
            if (!found && Clock::now() < deadline && WatchForEvents(deadline))
                found = TakeArrivedEvent();
            return found;
        });
        if (event || Clock::now() >= deadline) return event;
    }
}

// Until something arrives (true), the deadline, a cancel, or another thread's command.
bool TKestrinTS3::ClientCore::WatchForEvents(Clock::time_point deadline) {
    FOperation.PrepareWatch();
    const platform::WaitStatus status = FOperation.WatchSocket(FConnection.WaitHandle(), deadline);
    if (status != platform::WaitStatus::Failed) return status == platform::WaitStatus::Ready;
    FConnection.Close();
    Fail(FailureOf(Failure::Kind::EventWaitEnded));
}

// The oldest event queued, after what has arrived was taken in; nothing when none came. A
// reply that no command is owed ends the connection.
std::optional<TEvent> TKestrinTS3::ClientCore::TakeArrivedEvent() {
    const auto ended = [] { return FailureCarrier{FailureOf(Failure::Kind::EventWaitEnded)}; };
    if (std::optional<TEvent> event = FConnection.TakeEvent()) return event;
    if (!FConnection.Connected()) throw ended();
    const platform::ReceiveStatus arrived = FConnection.TakeArrivedEvents(true);
    if (std::optional<TEvent> event = FConnection.TakeEvent()) return event;
    if (arrived == platform::ReceiveStatus::Closed || arrived == platform::ReceiveStatus::Failed) {
        FConnection.Close();
        throw ended();
    }
    if (FConnection.UnaskedBytesWaiting()) {
        FConnection.Close();
        Fail(FailureOf(Failure::Kind::UnaskedData));
    }
    return std::nullopt;
}

std::vector<TEvent> TKestrinTS3::ClientCore::TakeEvents() {
    return RunOperation([&] {
        if (FConnection.Connected()) FConnection.TakeArrivedEvents(false);
        return FConnection.TakeEvents();
    });
}

// ---- Keepalive ----

void TKestrinTS3::ClientCore::SetKeepalive(std::chrono::milliseconds idle) {
    // Callers on several threads start and stop the one thread in turn.
    const std::lock_guard control(FKeepaliveControl);
    FKeepalive.Stop();
    RunOperation(
        [&] { FKeepaliveIdle = std::clamp(idle, std::chrono::milliseconds(0), LongestIdle); });
    if (FKeepaliveIdle.count() == 0) return;
    try {
        FKeepalive.Start();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        RunOperation([&] { std::rethrow_exception(failure); });
    }
}

// When nothing has been sent for the idle time, "whoami" goes out, as an exchange of its own:
// never while a reply is owed (it would read that reply as its own, and leave its own for the
// command that waits), and its reply shown by no thread's accessors. A keepalive that fails
// leaves the connection closed; the next operation says so.
std::optional<Clock::time_point> TKestrinTS3::ClientCore::KeepaliveStep() {
    const std::lock_guard operation(FOperation);
    if (!FConnection.Connected() || FKeepaliveIdle.count() == 0) return std::nullopt;
    const auto now = Clock::now();
    const auto due = FConnection.LastSent() + FKeepaliveIdle;
    if (now < due) return due;
    // Its wait for the pace is the keepalive's own, which stopping cuts short.
    if (const auto pace = FPacing.WaitBefore(now); pace.count() > 0)
        return now + std::chrono::ceil<std::chrono::milliseconds>(pace);
    // Nor into a line sent without its end, which it would finish as a command of its own.
    if (FConnection.RepliesOwed() > 0 || FConnection.LineOpen()) return now + FKeepaliveIdle;
    try {
        const TCommand whoami("whoami");
        ExchangeOnce("whoami", nullptr, true, true, &whoami);
    } catch (...) {
        FConnection.Close();
        return std::nullopt;
    }
    return FConnection.LastSent() + FKeepaliveIdle;
}

}  // namespace kestrin
