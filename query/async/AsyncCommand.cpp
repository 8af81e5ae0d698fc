#include "query/async/AsyncCommand.h"

#include <optional>
#include <string>

#include "query/core/ErrorId.h"
#include "query/core/PermissionLookup.h"
#include "query/core/TextCodec.h"
#include "query/session/CommandWord.h"
#include "query/session/PermissionQuery.h"

namespace kestrin {

namespace {

using Clock = std::chrono::steady_clock;

bool Refuses(const AsyncSession& session, const Reply& reply) {
    return IsRefusal(*reply.ErrorId(), session.IgnoreEmptyResult.load());
}

// The flood policy decides; the wait is the operation's own, and a cancellation during it
// comes before the next line goes out.
asio::awaitable<std::shared_ptr<Reply>> ExchangeWaitingOutFloods(AsyncSession& session,
                                                                 PendingOperation& op,
                                                                 const std::string& line) {
    std::shared_ptr<Reply> reply = co_await session.ExchangeOnce(op, line);
    for (int retries = 0;; ++retries) {
        const auto wait = session.Flood().RetryAfter(*reply, retries);
        if (!wait) co_return reply;
        const auto woken = co_await op.SleepUntil(Clock::now() + *wait);
        if (woken == PendingOperation::Woken::Cancelled)
            throw asio::system_error(asio::error::operation_aborted);
        reply = co_await session.ExchangeOnce(op, line);
    }
}

// The permission's permsid, when the lookup asks for one; nothing when it fails in any way,
// which the refusal does not report as its own: a cancellation included, since the refused
// command went out and its refusal is what the caller must learn.
asio::awaitable<std::optional<std::string>> LookUpPermission(AsyncSession& session,
                                                             PendingOperation& op,
                                                             const PermissionLookup& lookup) {
    if (!lookup.AsksServer()) co_return std::nullopt;
    const std::optional<std::string> line = CommandLine::Of(PermissionQuery(lookup));
    std::shared_ptr<Reply> reply;
    try {
        reply = co_await ExchangeWaitingOutFloods(session, op, *line);
    } catch (const FailureCarrier& carried) {
        if (BreaksConnection(carried.Value)) session.Close();
    } catch (const CancelledAfterSend&) {
        // The session closed: the lookup's reply would be read as the next command's.
    } catch (const asio::system_error&) {
        // Cancelled before the lookup went out: the refusal still stands.
    }
    if (!reply || Refuses(session, *reply)) co_return std::nullopt;
    co_return codec::GetValue("permsid", reply->DataLine());
}

}  // namespace

asio::awaitable<std::shared_ptr<Reply>> RunAsyncCommand(AsyncSession& session, PendingOperation& op,
                                                        const TCommand& command) {
    const std::string line = CommandLine::Of(command);  // one that cannot be made: not sent
    std::shared_ptr<Reply> reply = co_await ExchangeWaitingOutFloods(session, op, line);
    if (!Refuses(session, *reply)) co_return reply;
    TError error = reply->ReadError(command.Name());
    const PermissionLookup lookup(error.Command, error.FailedPermId,
                                  session.ResolvePermissionNames.load());
    if (lookup.NamesPermission())
        error.MissingPermission = lookup.Text(co_await LookUpPermission(session, op, lookup));
    Failure failure = FailureOf(Failure::Kind::Refused);
    failure.Refusal = error;
    failure.ClosesConnection = !session.Connected();
    throw FailureCarrier{std::move(failure)};
}

}  // namespace kestrin
