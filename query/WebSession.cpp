/*
 * Turns one command line at a time into a finished exchange whose answer is kept as text in the
 * raw protocol's form. Send builds the request for the current FTarget, lets FClient run it, and
 * collects the records through DataLineSink and the status through AppendErrorLine into one
 * string, which Queue stores. Read only takes from that queue and never waits on the network, so a
 * Send must come before it. A "use" changes FTarget for later requests, and "quit" closes the
 * client; both still queue an answer.
 */
#include "query/WebSession.h"

#include "query/Messages.h"
#include "query/ReplyScan.h"
#include "query/TextCodec.h"
#include "text/Integer.h"

namespace kestrin {

namespace {

using messages::Message;

constexpr std::string_view LineEnd = "\n\r";
// The raw server's answer to a "use" it cannot read.
constexpr std::string_view InvalidParameter = "error id=1538 msg=invalid\\sparameter";

TWebClientOptions ClientOptions(const std::string& host, uint16_t port,
                                const TConnectOptions& options, TrafficLog* log) {
    TWebClientOptions web;
    web.Https = options.Protocol == TProtocol::Https;
    web.Host = host;
    web.Port = port;
    web.ApiKey = options.ApiKey;
    web.CaFile = options.CaFile;
    web.CertFingerprint = options.CertFingerprint;
    web.ConnectTimeout = options.Timeout;
    // Capped before the cast: 3000000000 ms becomes 2147483647 instead of wrapping to a negative
    // number, which would read as no limit.
    web.ReadTimeoutMs = static_cast<int32_t>(std::min<int64_t>(options.Timeout.count(), INT32_MAX));
    web.ReplyTimeLimitMs =
        static_cast<int32_t>(std::min<int64_t>(options.ReplyTimeLimit.count(), INT32_MAX));
    web.MaxReplyBytes = options.MaxReplyBytes;
    web.Log = log;
    web.Language = options.Language;
    return web;
}

// The records as a raw data line: "|" between records, blanks between fields, values escaped.
class DataLineSink final : public WebRecordSink {
  public:
    explicit DataLineSink(std::string& out) : FOut(out) {}
    void BeginRecord() override {
        // The separator goes before each record but the first, so records clid=1 and clid=2 give
        // "clid=1|clid=2" with nothing trailing.
        if (FRecords++ > 0) FOut += '|';
        FFields = 0;
    }
    void Field(std::string_view key, std::string_view value) override {
        if (FFields++ > 0) FOut += ' ';
        // Escaped too: a key holding a blank, "|" or a line break must not make fields,
        // records or lines of its own.
        codec::AppendEscaped(FOut, key);
        FOut += '=';
        codec::AppendEscaped(FOut, value);
    }
    // Counts records, not bytes: a record without fields still makes a data line, though a blank
    // one.
    bool Empty() const noexcept { return FRecords == 0; }

  private:
    std::string& FOut;
    size_t FRecords = 0;
    size_t FFields = 0;
};

// The status as a raw error line.
void AppendErrorLine(std::string& out, const TWebStatus& status) {
    out += "error id=";
    out += std::to_string(status.Code);
    out += " msg=";
    codec::AppendEscaped(out, status.Message);
    // A negative id means none was reported; 0 is written out.
    if (status.FailedPermId >= 0) {
        out += " failed_permid=";
        out += std::to_string(status.FailedPermId);
    }
    if (!status.ExtraMessage.empty()) {
        out += " extra_msg=";
        codec::AppendEscaped(out, status.ExtraMessage);
    }
}

}  // namespace

WebSession::WebSession(const std::string& host, uint16_t port, const TConnectOptions& options,
                       TrafficLog* log)
    : FLanguage(options.Language),
      FClient(ClientOptions(host, port, options, log)),
      FReadTimeoutMs(static_cast<int32_t>(std::min<int64_t>(options.Timeout.count(), INT32_MAX))) {}

// FClient applies the limit; the copy here only supplies the number that Read puts in its
// TTimeoutError.
void WebSession::SetReadTimeout(int32_t milliseconds) noexcept {
    FReadTimeoutMs = milliseconds;
    FClient.SetReadTimeout(milliseconds);
}

void WebSession::Send(std::string_view line, std::string_view word, bool appendLineEnd) {
    // Checked ahead of "use" and "quit", so these need their line end too.
    if (!appendLineEnd)
        throw TCommandError(
            messages::Format(FLanguage, Message::WebLineOpen, {VisibleText(std::string(word))}));
    if (word == "use") return Select(line);
    if (word == "quit") {
        // The answer stays readable after the close, since closing leaves FReplies alone.
        Queue("error id=0 msg=ok");
        FClient.Close();
        FOpen = false;
        return;
    }
    const TWebRequest request = MakeWebRequest(line, FTarget, FLanguage);
    std::string text;
    DataLineSink dataLine(text);
    try {
        // With FDirect set, dataLine receives nothing and the reply is the error line alone.
        const TWebStatus status = FClient.Execute(
            request, word, FDirect ? *FDirect : static_cast<WebRecordSink&>(dataLine));
        if (!dataLine.Empty()) text += LineEnd;
        AppendErrorLine(text, status);
    } catch (const Exception& failure) {
        // On any failure the partial text is dropped and no reply is queued; FOpen changes only if
        // the connection is gone.
        if (failure.ClosesConnection()) Close();
        throw;
    }
    Queue(std::move(text));
}

// "use sid=N" or "use port=N" (a bare number is a sid, as the raw server takes it): the path
// of the requests that follow. Whether the server exists shows with the next request.
void WebSession::Select(std::string_view line) {
    const TWebCommand command = ParseCommandLine(line);
    for (const TWebCommand::TGroup& group : command.Groups) {
        for (const auto& [key, value] : group) {
            int64_t number = 0;
            // The first usable pair wins: "use port=9987 sid=2" selects port 9987.
            if ((key == "sid" || key == "port") && ParseInt64(value, number) && number >= 0) {
                FTarget = {
                    key == "sid" ? TWebTarget::TKind::ServerId : TWebTarget::TKind::ServerPort,
                    number};
                return Queue("error id=0 msg=ok");
            }
            // A bare number is parsed as a key without a value: "use 7" arrives as key "7".
            if (value.empty() && ParseInt64(key, number) && number >= 0) {
                FTarget = {TWebTarget::TKind::ServerId, number};
                return Queue("error id=0 msg=ok");
            }
        }
    }
    // FTarget keeps its earlier selection here.
    Queue(std::string(InvalidParameter));
}

void WebSession::Queue(std::string text) {
    text += LineEnd;
    FReplies.push_back(std::make_shared<Reply>(text, std::nullopt));
}

std::shared_ptr<Reply> WebSession::Read() {
    // Send queues before it returns, so an empty queue can't fill during a wait.
    if (FReplies.empty()) {
        Close();
        throw TTimeoutError(TTimeoutCause::TimedOut,
                            std::chrono::milliseconds(std::max(FReadTimeoutMs, 0)), FLanguage);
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
