/*
 * Holds a query conversation over HTTP in which each accepted command leaves one Reply in a queue.
 * Send answers "use" and "quit" itself and executes other commands at once, so when Read is called
 * the reply is either in FReplies or will not come. Select stores the virtual server in FTarget,
 * from which the paths of later requests are made. FOpen turns false once "quit", Close or a
 * breaking failure ends the connection.
 */
#include "query/web/WebSession.h"

#include <algorithm>

#include "platform/Deadline.h"
#include "query/core/Failure.h"
#include "text/Integer.h"

namespace kestrin {

namespace {

// The raw server's answer to a "use" it cannot read.
constexpr int64_t InvalidParameter = 1538;

ReplyStatus Answer(int64_t code, std::string message) {
    ReplyStatus status;
    status.Code = code;
    status.Message = std::move(message);
    return status;
}

TWebClientOptions ClientOptions(const std::string& host, uint16_t port,
                                const TConnectOptions& options, TrafficLog* log) {
    TWebClientOptions web;
    web.Https = options.Protocol == TProtocol::Https;
    web.Host = host;
    web.Port = port;
    web.ApiKey = options.ApiKey;
    web.CaFile = options.CaFile;
    web.CertFingerprint = options.CertFingerprint;
    // The one Timeout limits both connecting and, in milliseconds, reading.
    web.ConnectTimeout = options.Timeout;
    web.ReadTimeoutMs = platform::ClampedMilliseconds(options.Timeout);
    web.ReplyTimeLimitMs = platform::ClampedMilliseconds(options.ReplyTimeLimit);
    web.MaxReplyBytes = options.MaxReplyBytes;
    web.Log = log;
    return web;
}

}  // namespace

WebSession::WebSession(const std::string& host, uint16_t port, const TConnectOptions& options,
                       TrafficLog* log)
    : FClient(ClientOptions(host, port, options, log)),
      FReadTimeoutMs(platform::ClampedMilliseconds(options.Timeout)) {}

void WebSession::SetReadTimeout(int32_t milliseconds) noexcept {
    // Kept here as well because Read reports it in its failure Ended; the two values must change
    // together.
    FReadTimeoutMs = milliseconds;
    FClient.SetReadTimeout(milliseconds);
}

void WebSession::Send(std::string_view line, std::string_view word, bool appendLineEnd,
                      const TCommand* command) {
    // Each command is a complete request, so a later Send could not continue an open line. This
    // applies to "use" and "quit" too.
    if (!appendLineEnd) {
        Failure failure = FailureOf(Failure::Kind::WebLineOpen);
        failure.Word = word;
        throw FailureCarrier{std::move(failure)};
    }
    if (word == "use") return Select(command ? CommandOf(*command) : ParseCommandLine(line));
    if (word == "quit") {
        // Closing leaves FReplies alone, so this answer can still be read afterwards.
        Queue(Answer(0, "ok"));
        FClient.Close();
        FOpen = false;
        return;
    }
    // Made outside the try block: a command that is refused here leaves the connection open and
    // the queue as it was.
    const TWebRequest request =
        command ? MakeWebRequest(*command, FTarget) : MakeWebRequest(line, FTarget);
    // Execute fills the records through the sink. If it throws, they are discarded with whatever
    // they hold and no reply is queued.
    RecordSet records;
    RecordSetSink sink(records);
    try {
        ReplyStatus status = FClient.Execute(request, word, sink);
        Queue(std::move(status), std::move(records));
    } catch (const FailureCarrier& carried) {
        // Other failures leave the session usable for the next command; the caller gets the
        // exception in both cases.
        if (BreaksConnection(carried.Value)) Close();
        throw;
    }
}

// "use sid=N" or "use port=N" (a bare number is a sid, as the raw server takes it): the path
// of the requests that follow. Whether the server exists shows with the next request.
void WebSession::Select(const TWebCommand& command) {
    // The first usable parameter wins and the rest are ignored: "use sid=1 port=9987" selects id
    // 1. In "use 3" the number is the key and its value is empty. If none fits, FTarget keeps its
    // old value and the error comes as a reply, not as an exception.
    for (const TWebCommand::TGroup& group : command.Groups) {
        for (const auto& [key, value] : group) {
            int64_t number = 0;
            if ((key == "sid" || key == "port") && ParseInt64(value, number) && number >= 0) {
                FTarget = {
                    key == "sid" ? TWebTarget::TKind::ServerId : TWebTarget::TKind::ServerPort,
                    number};
                return Queue(Answer(0, "ok"));
            }
            if (value.empty() && ParseInt64(key, number) && number >= 0) {
                FTarget = {TWebTarget::TKind::ServerId, number};
                return Queue(Answer(0, "ok"));
            }
        }
    }
    Queue(Answer(InvalidParameter, "invalid parameter"));
}

void WebSession::Queue(ReplyStatus status, RecordSet records) {
    FReplies.push_back(std::make_shared<Reply>(std::move(records), std::move(status)));
}

std::shared_ptr<Reply> WebSession::Read() {
    if (FReplies.empty()) {
        Close();
        Failure failure = FailureOf(Failure::Kind::Ended);
        // A negative timeout is reported as zero.
        failure.Time = std::chrono::milliseconds(std::max(FReadTimeoutMs, 0));
        throw FailureCarrier{std::move(failure)};
    }
    std::shared_ptr<Reply> reply = std::move(FReplies.front());
    FReplies.pop_front();
    return reply;
}

void WebSession::Close() noexcept {
    FClient.Close();
    FOpen = false;
}

}  // namespace kestrin
