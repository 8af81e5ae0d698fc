#include "query/async/AsyncSession.h"

#include <algorithm>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "platform/SystemText.h"
#include "query/core/PlacedFailure.h"
#include "query/transport/HostName.h"

namespace kestrin {

namespace {

using Kind = Failure::Kind;
using Reason = Failure::Reason;
using Clock = std::chrono::steady_clock;
using namespace asio::experimental::awaitable_operators;

// Reads taken in one turn of the reader before others on the strand get theirs.
constexpr int ReadsPerTurn = 16;

// A failure of the command named by word, to be thrown.
FailureCarrier CommandFailure(Kind what, std::string_view word) {
    FailureCarrier carried{FailureOf(what)};
    carried.Value.Word = word;
    return carried;
}

// A failure to reach the server, to be thrown.
FailureCarrier AtServer(Kind what, const std::string& host, uint16_t port, Reason why,
                        std::string detail = {}) {
    FailureCarrier carried{FailureOf(what, why)};
    carried.Value.Host = host;
    carried.Value.Port = port;
    carried.Value.Detail = std::move(detail);
    return carried;
}

Clock::time_point After(std::chrono::milliseconds span) {
    return span.count() > 0 ? Clock::now() + span : Clock::time_point::max();
}

StreamEnd EndOf(const asio::error_code& error) {
    return error == asio::error::eof || error == asio::error::connection_reset ? StreamEnd::Closed
                                                                               : StreamEnd::Failed;
}

}  // namespace

AsyncSession::AsyncSession(const asio::any_io_executor& executor, std::string host, uint16_t port,
                           const TConnectOptions& options)
    : FStrand(asio::make_strand(executor)),
      FSocket(FStrand),
      FHost(std::move(host)),
      FPort(port == 0 ? DefaultPort(TProtocol::Raw) : port),
      FOptions(options),
      FLanguage(options.Language),
      FConversation({options.MaxReplyBytes, options.ReplyTimeLimit, options.MaxQueuedEvents},
                    Clock::now()),
      FFlood({options.WaitOnFlood, options.FloodRetriesPerCommand, options.FloodWaitBudget}) {
    FConversation.SetReadTimeout(options.Timeout);
}

// ---- Connecting ----

asio::awaitable<void> AsyncSession::Open(PendingOperation& op) {
    co_await Connect(op);
    FOpen.store(true, std::memory_order_release);
    // Nothing is sent to a peer that does not speak ServerQuery: a login line would hand the
    // password to whatever listens there.
    co_await AwaitGreeting(op);
}

asio::awaitable<void> AsyncSession::Connect(PendingOperation& op) {
    // The system resolver takes an empty name for the local machine.
    if (FHost.empty()) throw AtServer(Kind::ResolveFailed, FHost, FPort, Reason::NoHostName);
    // Raced with the operation's own sleep, which its caller's cancellation ends too.
    const auto deadline = After(FOptions.Timeout);
    asio::ip::tcp::resolver resolver(FStrand);
    const auto protocol = IsIpv6Host(FHost) ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
    auto resolved =
        co_await (resolver.async_resolve(protocol, Unbracketed(FHost), std::to_string(FPort),
                                         asio::ip::resolver_base::numeric_service,
                                         asio::experimental::as_tuple(asio::use_awaitable)) ||
                  op.SleepUntil(deadline));
    if (op.Cancelled()) throw asio::system_error(asio::error::operation_aborted);
    if (resolved.index() == 1) throw AtServer(Kind::ResolveFailed, FHost, FPort, Reason::TimedOut);
    const auto& [resolveError, found] = std::get<0>(resolved);
    if (resolveError)
        throw AtServer(Kind::ResolveFailed, FHost, FPort, Reason::Detail,
                       platform::SystemTextToUtf8(resolveError.message()));
    if (found.empty()) throw AtServer(Kind::ResolveFailed, FHost, FPort, Reason::NoAddressFound);
    auto connected = co_await (
        asio::async_connect(FSocket, found, asio::experimental::as_tuple(asio::use_awaitable)) ||
        op.SleepUntil(deadline));
    if (op.Cancelled()) throw asio::system_error(asio::error::operation_aborted);
    if (connected.index() == 1) throw AtServer(Kind::ConnectFailed, FHost, FPort, Reason::TimedOut);
    const asio::error_code connectError = std::get<0>(std::get<0>(connected));
    if (connectError)
        throw AtServer(Kind::ConnectFailed, FHost, FPort, Reason::Detail,
                       platform::SystemTextToUtf8(connectError.message()));
    FSocket.set_option(asio::ip::tcp::no_delay(true));
    FSocket.non_blocking(true);
}

asio::awaitable<void> AsyncSession::AwaitGreeting(PendingOperation& op) {
    FConversation.AwaitGreeting(Clock::now(), FOptions.Timeout);
    FReplyWaiter = &op;
    ResumeReading();
    while (!FConversation.Greeted()) {
        if (FConversation.Failure()) break;
        if (FEnd) {
            FConversation.Ended(*FEnd, Clock::now());
            break;
        }
        const auto woken = co_await op.WaitUntil(FConversation.Deadline(Clock::now()));
        if (woken == PendingOperation::Woken::Cancelled) {
            FReplyWaiter = nullptr;
            Close();
            throw asio::system_error(asio::error::operation_aborted);
        }
        if (woken == PendingOperation::Woken::DeadlinePassed)
            FConversation.Ended(StreamEnd::TimedOut, Clock::now());
    }
    FReplyWaiter = nullptr;
    if (FConversation.Greeted()) co_return;
    Close();
    Raise();
}

// ---- One exchange ----

asio::awaitable<std::shared_ptr<Reply>> AsyncSession::ExchangeOnce(PendingOperation& op,
                                                                   std::string line) {
    const std::string word = line.substr(0, line.find(' '));
    CheckBeforeSend(word);
    // Nothing went out yet: the caller may go on with the client.
    if (op.Cancelled()) throw asio::system_error(asio::error::operation_aborted);
    FWord = word;
    co_await Write(op, FConversation.Send(line, word, true), word);
    try {
        co_return co_await AwaitReply(op);
    } catch (FailureCarrier& carried) {
        carried.Value.OutcomeUnknown = true;
        throw;
    }
}

// All that has arrived is looked at, not only one look's share: a reply behind the events
// would be read as this command's.
void AsyncSession::CheckBeforeSend(std::string_view word) {
    // An unsent command must never pass for a successful one.
    if (!Connected()) throw CommandFailure(Kind::NotConnected, word);
    FConversation.LookBeforeSend(Clock::now());
    Arrival arrival = Arrival::Received;
    FConversation.BeginLook();
    while (arrival == Arrival::Received) {
        const Conversation::Intake intake = FConversation.TakeEventLines(false);
        if (intake == Conversation::Intake::Stop) break;
        if (intake == Conversation::Intake::Pause) {
            if (FConversation.OutOfTime(Clock::now())) {
                FWord = word;
                Close();
                Raise();
            }
            FConversation.BeginLook();
        }
        arrival = TakeIn();
    }
    if (!FConversation.EndLookBeforeSend()) {
        Close();
        if (FConversation.Failure().What != Kind::UnaskedReply) Raise();
        throw CommandFailure(Kind::UnaskedReply, word);
    }
    // A peer that has closed takes no command: sent all the same, the line's failure would
    // leave in doubt a command that never ran.
    if (FEnd) {
        Close();
        throw CommandFailure(Kind::NotConnected, word);
    }
}

// The line and its end go out in one write, within the read timeout. A line fits the socket's
// buffer as a rule, so it is written at once and waits only for what did not fit. Cancelled
// meanwhile, part of the line may be out: its outcome is unknown.
asio::awaitable<void> AsyncSession::Write(PendingOperation& op, std::string_view bytes,
                                          std::string_view word) {
    asio::error_code error;
    while (!bytes.empty() && !error) {
        bytes.remove_prefix(FSocket.write_some(asio::buffer(bytes.data(), bytes.size()), error));
        if (error == asio::error::interrupted) error.clear();
    }
    bool timedOut = false;
    if (error == asio::error::would_block || error == asio::error::try_again) {
        auto written =
            co_await (asio::async_write(FSocket, asio::buffer(bytes.data(), bytes.size()),
                                        asio::experimental::as_tuple(asio::use_awaitable)) ||
                      op.SleepUntil(After(FConversation.ReadTimeout())));
        if (written.index() == 1 && op.Cancelled()) {
            Close();
            throw CancelledAfterSend{};
        }
        timedOut = written.index() == 1;
        error = timedOut ? asio::error_code() : std::get<0>(std::get<0>(written));
    }
    if (!error && !timedOut) {
        FConversation.Written(Clock::now());
        co_return;
    }
    // The peer may hold part of the line.
    Close();
    Failure failure = FailureOf(Kind::WriteFailed, Reason::Detail);
    failure.Word = word;
    if (timedOut) {
        failure.Why = Reason::WriteTimedOut;
        failure.Time = FConversation.ReadTimeout();
    } else {
        failure.Detail = platform::SystemTextToUtf8(error.message());
    }
    throw FailureCarrier{std::move(failure)};
}

// Each wait within the read timeout and the reply's time limit; late bytes must never be taken
// for the reply of a later command, so whatever ends the wait closes the connection.
asio::awaitable<std::shared_ptr<Reply>> AsyncSession::AwaitReply(PendingOperation& op) {
    FConversation.BeginReply(FConversation.LastSent());
    FReplyWaiter = &op;
    ResumeReading();
    for (;;) {
        if (std::shared_ptr<Reply> reply = FConversation.TakeReply()) {
            FReplyWaiter = nullptr;
            // What came behind it: events, which are queued for the event wait, or a reply
            // nobody asked for.
            Absorb();
            ResumeReading();
            if (FConversation.Failure()) {
                Close();
                Raise();
            }
            co_return reply;
        }
        if (FConversation.Failure() || FConversation.OutOfTime(Clock::now())) break;
        if (FEnd) {
            FConversation.Ended(*FEnd, Clock::now());
            break;
        }
        const auto woken = co_await op.WaitUntil(FConversation.Deadline(Clock::now()));
        if (woken == PendingOperation::Woken::Signalled) continue;
        FReplyWaiter = nullptr;
        FailEnded(woken);
    }
    FReplyWaiter = nullptr;
    Close();
    Raise();
}

void AsyncSession::FailEnded(PendingOperation::Woken woken) {
    Close();
    if (woken == PendingOperation::Woken::Cancelled) throw CancelledAfterSend{};
    FConversation.Ended(StreamEnd::TimedOut, Clock::now());
    Raise();
}

// ---- Events and the close ----

asio::awaitable<std::optional<TEvent>> AsyncSession::AwaitEvent(PendingOperation& op,
                                                                std::chrono::milliseconds timeout) {
    const auto deadline = timeout.count() > 0 ? After(timeout) : Clock::now();
    FEventWaiters.push_back(&op);
    struct Leave {
        std::vector<PendingOperation*>& Waiters;
        PendingOperation* Op;
        ~Leave() { std::erase(Waiters, Op); }
    } leave{FEventWaiters, &op};
    for (;;) {
        Absorb();
        if (std::optional<TEvent> event = FConversation.TakeEvent()) co_return event;
        if (!Connected() || FEnd) {
            Close();
            throw FailureCarrier{FailureOf(Kind::EventWaitEnded)};
        }
        if (FConversation.Failure()) {
            Close();
            Raise();
        }
        // A reply that no command is owed: every later command would read it as its own.
        if (!FTurns.Busy() && FConversation.UnaskedBytesWaiting() && !FReaderRunning) {
            Close();
            throw FailureCarrier{FailureOf(Kind::UnaskedData)};
        }
        if (Clock::now() >= deadline) co_return std::nullopt;
        ResumeReading();
        const auto woken = co_await op.WaitUntil(deadline);
        if (woken == PendingOperation::Woken::Cancelled) co_return std::nullopt;
    }
}

asio::awaitable<bool> AsyncSession::AwaitClose(PendingOperation& op) {
    FConversation.BeginClose(Clock::now());
    FReplyWaiter = &op;
    bool onlyEvents = true;
    for (;;) {
        onlyEvents = FConversation.OnlyEventsBeforeClose();
        if (FConversation.Failure()) {
            FReplyWaiter = nullptr;
            Close();
            Raise();
        }
        if (!onlyEvents || FEnd || FConversation.CloseWaitOver(Clock::now())) break;
        ResumeReading();
        const auto woken = co_await op.WaitUntil(FConversation.Deadline(Clock::now()));
        if (woken != PendingOperation::Woken::Signalled) break;
    }
    FReplyWaiter = nullptr;
    Close();
    co_return onlyEvents;
}

// ---- The reader ----

AsyncSession::Arrival AsyncSession::TakeIn() {
    if (FEnd || !FSocket.is_open()) return Arrival::Ended;
    const std::span<char> room = FConversation.Room();
    asio::error_code error;
    const size_t count = FSocket.read_some(asio::buffer(room.data(), room.size()), error);
    if (error == asio::error::would_block || error == asio::error::try_again)
        return Arrival::Nothing;
    if (error) {
        FEnd = EndOf(error);
        return Arrival::Ended;
    }
    FConversation.Received(count);
    return Arrival::Received;
}

// Between replies the event lines are taken at once, so that what arrives never piles up
// unread; bytes that are no event wait for the reply they are owed to, or for the next
// operation to find them unasked, and reading stops until then.
void AsyncSession::Absorb() {
    if (FReplyWaiter) return;
    FConversation.BeginLook();
    while (FConversation.TakeEventLines(false) == Conversation::Intake::Pause)
        FConversation.BeginLook();
}

void AsyncSession::ResumeReading() {
    if (FReaderRunning || !FSocket.is_open() || FEnd) return;
    FReaderRunning = true;
    asio::post(FStrand, [self = shared_from_this()] { self->Pump(); });
}

// Reads until the socket has nothing more, a slice at a time so that the strand's other work
// gets its turn between slices. Only then does it wait for the socket, and it reads once more
// after the wait is set: bytes that came between the last read and the wait would give the
// wait no signal of their own.
void AsyncSession::Pump() {
    while (FReaderRunning) {
        Arrival arrival = Arrival::Received;
        for (int reads = 0; reads < ReadsPerTurn && arrival == Arrival::Received; ++reads) {
            arrival = TakeIn();
            Absorb();
        }
        SignalWaiters();
        if (arrival == Arrival::Ended || FConversation.Failure() || MustPause()) break;
        if (arrival == Arrival::Received) {
            asio::post(FStrand, [self = shared_from_this()] { self->Pump(); });
            return;
        }
        if (FWaitingForSocket) return;
        FWaitingForSocket = true;
        FSocket.async_wait(asio::socket_base::wait_read,
                           asio::bind_executor(
                               FStrand, [self = shared_from_this()](const asio::error_code& error) {
                                   self->FWaitingForSocket = false;
                                   if (!error && self->FReaderRunning) self->Pump();
                               }));
        if (TakeIn() == Arrival::Nothing) return;
        Absorb();
    }
    FReaderRunning = false;
    SignalWaiters();
}

// Bytes that are neither events nor a reply being read stop the reading until an operation
// looks at them.
bool AsyncSession::MustPause() {
    return !FReplyWaiter && !FConversation.Waiting().empty() &&
           FConversation.TakeEventLines(false) == Conversation::Intake::Stop;
}

void AsyncSession::SignalWaiters() noexcept {
    if (FReplyWaiter) FReplyWaiter->Signal();
    for (PendingOperation* waiter : FEventWaiters) waiter->Signal();
}

// ---- Keepalive ----

void AsyncSession::SetKeepalive(std::chrono::milliseconds idle) {
    FKeepaliveIdle = std::max(idle, std::chrono::milliseconds(0));
    ++FKeepaliveGeneration;
    if (FKeepaliveTimer) FKeepaliveTimer->cancel();
    FKeepaliveTimer.reset();
    if (FKeepaliveIdle.count() == 0 || !Connected()) return;
    FKeepaliveTimer = std::make_shared<asio::steady_timer>(FStrand);
    asio::co_spawn(FStrand, KeepaliveLoop(shared_from_this(), FKeepaliveGeneration),
                   asio::detached);
}

// Never while an operation holds the connection (it may owe a reply that "whoami" would read
// as its own), and its reply is nobody's. A keepalive that fails leaves the connection
// closed; the next operation says so.
asio::awaitable<void> AsyncSession::KeepaliveLoop(std::shared_ptr<AsyncSession>,
                                                  uint64_t generation) {
    const std::shared_ptr<asio::steady_timer> timer = FKeepaliveTimer;
    while (generation == FKeepaliveGeneration && Connected()) {
        const auto due = FConversation.LastSent() + FKeepaliveIdle;
        if (Clock::now() < due || FTurns.Busy()) {
            timer->expires_at(std::max(due, Clock::now() + FKeepaliveIdle / 4));
            const auto [error] =
                co_await timer->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            if (error && generation != FKeepaliveGeneration) break;
            continue;
        }
        auto op = std::make_shared<PendingOperation>(FStrand);
        co_await FTurns.AwaitTurn(op);
        const HeldTurn turn(FTurns);
        try {
            co_await ExchangeOnce(*op, "whoami");
        } catch (...) {
            Close();
        }
    }
}

// ---- Failures and the close ----

// The conversation's failure, with what only the session knows: the command and the server.
void AsyncSession::Raise() {
    throw FailureCarrier{PlacedFailure(FConversation.Failure(), FWord, FHost, FPort)};
}

// A wait in progress learns of it as of a peer that closed.
void AsyncSession::Close() noexcept {
    FOpen.store(false, std::memory_order_release);
    if (!FEnd) FEnd = StreamEnd::Closed;
    asio::error_code ignored;
    FSocket.close(ignored);
    if (FKeepaliveTimer) FKeepaliveTimer->cancel();
    ++FKeepaliveGeneration;
    SignalWaiters();
}

}  // namespace kestrin
