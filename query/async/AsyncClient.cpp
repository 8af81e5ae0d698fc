// TAsyncClient's operations: each runs on its session's strand, takes its turn, and hands its
// command to the session.
#include <kestrin/AsyncClient.h>

#include "query/async/AsyncCommand.h"
#include "query/async/StrandOperation.h"
#include "query/session/Failures.h"

namespace kestrin {

namespace {

using Pending = std::shared_ptr<PendingOperation>;

// Until op has the turn; a cancellation while it waits comes before anything went out.
asio::awaitable<void> AwaitTurn(AsyncSession& session, const Pending& op) {
    // Throwing here, before a caller makes its HeldTurn, means a cancelled wait leaves no turn to
    // give back.
    const bool mine = co_await session.Turns().AwaitTurn(op);
    if (!mine) throw asio::system_error(asio::error::operation_aborted);
    co_return;
}

}  // namespace

// Not a coroutine: it only builds the awaitable of Open, which owns the arguments in its own
// frame. Nothing connects until that is awaited.
asio::awaitable<TAsyncClient> TAsyncClient::Connect(asio::any_io_executor executor,
                                                    std::string host, uint16_t port) {
    return Open(std::move(executor), std::move(host), port, TConnectOptions());
}

asio::awaitable<TAsyncClient> TAsyncClient::Connect(asio::any_io_executor executor,
                                                    std::string host, uint16_t port,
                                                    TConnectOptions options) {
    return Open(std::move(executor), std::move(host), port, std::move(options));
}

asio::awaitable<TAsyncClient> TAsyncClient::Open(asio::any_io_executor executor, std::string host,
                                                 uint16_t port, TConnectOptions options) {
    // SSH and WebQuery are not driven asynchronously yet.
    if (options.Protocol == TProtocol::Ssh)
        RaiseFailure(FailureOf(Failure::Kind::SshNotBuilt), options.Language);
    if (options.Protocol != TProtocol::Raw)
        RaiseFailure(FailureOf(Failure::Kind::WebNotBuilt), options.Language);
    // A port of 0 passes through unchanged; the session replaces it with the default for the raw
    // protocol.
    auto session = std::make_shared<AsyncSession>(executor, std::move(host), port, options);
    // No turn is taken here: the session is still local to this call, so no other operation can
    // compete for it.
    auto body = [](AsyncSession& s, Pending op) -> asio::awaitable<NoResult> {
        co_await s.Open(*op);
        co_return NoResult{};
    };
    auto operation = RunOnStrand<NoResult>(session, std::move(body));
    co_await std::move(operation);
    co_return TAsyncClient(std::move(session));
}

// The language is read through FSession because the parameter is already moved from, so FSession
// must be declared before FLanguage. The copy lets a client without a session still raise failures
// in its language.
TAsyncClient::TAsyncClient(std::shared_ptr<AsyncSession> session)
    : FSession(std::move(session)), FLanguage(FSession->Language()) {}

TAsyncClient::~TAsyncClient() {
    // Posted, so Close never runs inside the destructor. The captured pointer keeps the session
    // alive until then.
    if (FSession) asio::post(FSession->Executor(), [session = FSession] { session->Close(); });
}

TAsyncClient::TAsyncClient(TAsyncClient&& other) noexcept = default;

TAsyncClient& TAsyncClient::operator=(TAsyncClient&& other) noexcept {
    if (this == &other) return *this;
    // The old session moves into closing, whose destructor posts its Close. Overwriting the
    // pointer would not be enough: a pending read holds the session too, and the connection would
    // stay open.
    TAsyncClient closing(std::move(*this));
    FSession = std::move(other.FSession);
    FLanguage = other.FLanguage;
    return *this;
}

std::shared_ptr<AsyncSession> TAsyncClient::Session() const {
    if (!FSession) RaiseFailure(FailureOf(Failure::Kind::MovedFrom), FLanguage);
    return FSession;
}

bool TAsyncClient::Connected() const noexcept {
    return FSession && FSession->Connected();
}

void TAsyncClient::SetResolvePermissionNames(bool resolve) noexcept {
    // Set directly, without a post, because the session loads this flag atomically. It is read
    // only after a refusal, so a change can still affect a command already under way.
    if (FSession) FSession->ResolvePermissionNames = resolve;
}

void TAsyncClient::SetIgnoreEmptyResult(bool ignore) noexcept {
    if (FSession) FSession->IgnoreEmptyResult = ignore;
}

void TAsyncClient::SetKeepalive(std::chrono::milliseconds idle) {
    const std::shared_ptr<AsyncSession> session = Session();
    // The timer and its generation belong to the strand. Zero or a negative idle turns keepalive
    // off. With an idle of 60 s and the last line sent 50 s ago, the next check comes after 15 s,
    // a quarter of the idle, not after 10 s.
    asio::post(session->Executor(), [session, idle] { session->SetKeepalive(idle); });
}

// Each body is named before it is awaited: GCC 12 destroys a lambda's captures twice when the
// lambda is a temporary of the awaited expression.
asio::awaitable<std::vector<TRecord>> TAsyncClient::Run(TCommand command) {
    // The coroutine reads command through its closure, and RunAsyncCommand takes it by reference,
    // so the closure must outlive the whole exchange.
    auto body = [command = std::move(command)](
                    AsyncSession& s, Pending op) -> asio::awaitable<std::vector<TRecord>> {
        co_await AwaitTurn(s, op);
        // Held across flood waits and the permission lookup, so no other command's line goes out
        // between them.
        const HeldTurn turn(s.Turns());
        const std::shared_ptr<Reply> reply = co_await RunAsyncCommand(s, *op, command);
        co_return reply->Records();
    };
    auto operation = RunOnStrand<std::vector<TRecord>>(Session(), std::move(body));
    co_return co_await std::move(operation);
}

asio::awaitable<void> TAsyncClient::Login(std::string loginName, std::string password) {
    co_await Run(TCommand("login")
                     .Param("client_login_name", std::move(loginName))
                     .Param("client_login_password", std::move(password)));
}

asio::awaitable<void> TAsyncClient::Use(int64_t serverId, TUseOptions options) {
    TCommand command("use");
    command.Param("sid", serverId);
    if (options.Virtual) command.Flag("virtual");
    co_await Run(std::move(command));
}

asio::awaitable<std::vector<TRecord>> TAsyncClient::Execute(TCommand command) {
    co_return co_await Run(std::move(command));
}

asio::awaitable<void> TAsyncClient::SendTextMessage(TTargetMode mode, int64_t target,
                                                    std::string message) {
    co_await Run(TCommand("sendtextmessage")
                     .Param("targetmode", static_cast<int64_t>(mode))
                     .Param("target", target)
                     .Param("msg", std::move(message)));
}

asio::awaitable<std::optional<TEvent>> TAsyncClient::NextEvent(std::chrono::milliseconds timeout) {
    // Takes no turn, so events can be awaited while commands run. A timeout of zero or less looks
    // once and returns nothing if no event is queued. This lambda is no coroutine: its op pointer
    // ends on return, so RunOnStrand must keep the operation alive for AwaitEvent.
    auto body = [timeout](AsyncSession& s, Pending op) { return s.AwaitEvent(*op, timeout); };
    auto operation = RunOnStrand<std::optional<TEvent>>(Session(), std::move(body));
    co_return co_await std::move(operation);
}

asio::awaitable<void> TAsyncClient::Quit() {
    auto body = [](AsyncSession& s, Pending op) -> asio::awaitable<NoResult> {
        co_await AwaitTurn(s, op);
        const HeldTurn turn(s.Turns());
        // Checked only once the turn is held, since the operation before may have closed the
        // session. Quitting a closed one succeeds.
        if (!s.Connected()) co_return NoResult{};
        bool onlyEvents = false;
        try {
            co_await RunAsyncCommand(s, *op, TCommand("quit"));
            // Closes the session before returning, with the turn still held, so a command queued
            // behind quit fails as not connected instead of being sent.
            onlyEvents = co_await s.AwaitClose(*op);
        } catch (...) {
            // A refused or cancelled quit closes the session as well.
            s.Close();
            throw;
        }
        // A reply after quit's own shows that every reply before may have been another
        // command's.
        if (!onlyEvents) throw FailureCarrier{FailureOf(Failure::Kind::ReplyAfterQuit)};
        co_return NoResult{};
    };
    auto operation = RunOnStrand<NoResult>(Session(), std::move(body));
    co_await std::move(operation);
}

}  // namespace kestrin
