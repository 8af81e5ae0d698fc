// A command's whole exchange on the asynchronous client, the turn held: its line out and its
// reply in, a flood refusal waited out and the line sent again, and a refusal raised with the
// missing permission looked up.
#pragma once

#include <memory>

#include <asio/awaitable.hpp>

#include <kestrin/KestrinTS3.h>
#include "query/async/AsyncSession.h"
#include "query/async/PendingOperation.h"
#include "query/core/Reply.h"

namespace kestrin {

asio::awaitable<std::shared_ptr<Reply>> RunAsyncCommand(AsyncSession& session, PendingOperation& op,
                                                        const TCommand& command);

}  // namespace kestrin
