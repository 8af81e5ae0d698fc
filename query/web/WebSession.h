// A client's conversation over WebQuery (HTTP or HTTPS): each command becomes one request on
// the kept-alive connection, and its JSON reply a Reply of records and a status, so that
// everything above the connection (the error check, the permission lookup, 1281, the
// accessors) is the same code for every protocol. Synchronous, under the client's operation
// lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "query/core/Reply.h"
#include "query/web/WebClient.h"
#include "query/web/WebRequest.h"

namespace kestrin {

class TrafficLog;

class WebSession {
  public:
    // Checks the options (key, fingerprint); the connection is made with the first request.
    WebSession(const std::string& host, uint16_t port, const TConnectOptions& options,
               TrafficLog* log);

    // Open until a failure broke the connection, or "quit" or Close ended it.
    bool Connected() const noexcept { return FOpen; }
    void SetReadTimeout(int32_t milliseconds) noexcept;

    // The command's request, sent now; its reply waits to be read. Without a command, the
    // request is made from the line (a raw line of the caller's). "use" selects the virtual
    // server of the requests that follow and "quit" ends the connection, neither sending
    // anything (WebQuery has no session). The failure WebLineOpen, or the request's own, before
    // anything is sent, for a line without its end or one WebQuery cannot carry.
    void Send(std::string_view line, std::string_view word, bool appendLineEnd,
              const TCommand* command = nullptr);
    size_t RepliesOwed() const noexcept { return FReplies.size(); }
    // The oldest reply not read yet. None waiting: the failure Ended, since none will come.
    std::shared_ptr<Reply> Read();

    void Close() noexcept;

  private:
    void Select(const TWebCommand& command);
    void Queue(ReplyStatus status, RecordSet records = {});

    WebClient FClient;
    TWebTarget FTarget;
    std::deque<std::shared_ptr<Reply>> FReplies;
    int32_t FReadTimeoutMs;
    bool FOpen = true;
};

}  // namespace kestrin
