#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <thread>

#include <kestrin/KestrinTS3.h>
#include "platform/ExecutablePath.h"
#include "query/Greeting.h"
#include "query/Messages.h"
#include "query/ReplyFramer.h"
#include "query/ReplyLines.h"
#include "query/TcpClient.h"
#include "query/TrafficLog.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

constexpr std::string_view LineEnd = "\n\r";
// Receive buffers up to this size are kept for the next reply; bigger ones are given back.
constexpr size_t ReadAheadKept = 1 << 20;

// Holds the client's Busy mark for one exchange; a second caller waits, testing every 1 ms.
class BusyMark {
  public:
    explicit BusyMark(std::atomic_flag& flag) : FFlag(flag) {
        while (FFlag.test_and_set(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyMark() { FFlag.clear(std::memory_order_release); }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

  private:
    std::atomic_flag& FFlag;
};

std::string FirstWord(const std::string& command) {
    return command.substr(0, command.find(' '));
}

using Clock = std::chrono::steady_clock;

// The longest the next wait for reply bytes may take: what is left until the deadline (at
// least 1 ms, since 0 would mean no limit), or 0 for none.
int32_t WaitLimitMs(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int32_t>(std::max<int64_t>(left.count(), 1));
}

TReplyLimitError TooSlow(const std::string& command, int32_t limitMs) {
    if (limitMs % 1000 == 0)
        return TReplyLimitError(messages::Format(messages::ReplyTooSlowSeconds,
                                                 {command, std::to_string(limitMs / 1000)}));
    return TReplyLimitError(
        messages::Format(messages::ReplyTooSlowMilliseconds, {command, std::to_string(limitMs)}));
}

// A read that failed ends in one of three reports: a limit that was set, memory that ran out,
// or else the reply did not arrive.
[[noreturn]] void RaiseReadFailure(std::exception_ptr failure, const std::string& command) {
    try {
        std::rethrow_exception(failure);
    } catch (const TReplyLimitError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw TOutOfMemoryError(messages::Format(messages::OutOfMemory, {command}));
    } catch (const TTimeoutError&) {
        throw;
    } catch (...) {
        throw TTimeoutError(TTimeoutCause::Other);
    }
}

bool HoldsCompleteReply(std::string_view bytes) {
    ReplyFramer framer;
    framer.Feed(bytes);
    return framer.Complete();
}

}  // namespace

// A complete reply becomes the last reply: its bytes move, its text is the bytes themselves
// when they are well-formed UTF-8 (the usual case, without a copy) or a repaired copy, and its
// lines are views into that text.
void TKestrinTS3::TakeReply() {
    FReplyBytes.swap(FReceiveBuffer);
    // The buffer now holds an older reply; a big one is not kept for the next.
    if (FReceiveBuffer.capacity() > ReadAheadKept)
        std::string().swap(FReceiveBuffer);
    else
        FReceiveBuffer.clear();
    FReceiveIsReply = true;
    std::string_view text = FReplyBytes;
    FDecodedReply.clear();
    if (!IsWellFormedUtf8(FReplyBytes)) {
        FDecodedReply = FReplyBytes;
        RepairUtf8(FDecodedReply);
        text = FDecodedReply;
    }
    FLines = SplitReplyLines(text);
    FResponseLinesMade = false;
}

std::string TKestrinTS3::DecodeUtf8(std::string_view bytes) {
    std::string text(bytes);
    RepairUtf8(text);
    return text;
}

const std::vector<std::string>& TKestrinTS3::ResponseLines() const {
    if (!FResponseLinesMade) {
        FResponseLines.assign(FLines.begin(), FLines.end());
        FResponseLinesMade = true;
    }
    return FResponseLines;
}

namespace {

TConnectOptions WithLog(bool logTraffic) {
    TConnectOptions options;
    options.LogTraffic = logTraffic;
    return options;
}

}  // namespace

TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, bool LogTraffic)
    : TKestrinTS3(Host, Port, WithLog(LogTraffic)) {}

TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, const TConnectOptions& Options) {
    if (Options.LogTraffic) {
        const std::string path = Options.LogPath.empty()
                                     ? platform::ExecutableDirectory() + "KestrinTS3.log"
                                     : Options.LogPath;
        FLogStream = std::make_unique<TrafficLog>(path);
    }
    const bool ipv6 = !Host.empty() && Host.front() == '[';
    const auto port = static_cast<uint16_t>(Port & 0xFFFF);
    FClient = std::make_unique<TcpClient>(Host, port, ipv6, Options.Timeout);
    SetReadTimeout(Options.Timeout);
    // Nothing is sent to a peer that does not speak ServerQuery: a login line would hand the
    // password to whatever listens there.
    AwaitGreeting(*FClient, Host, port);
}

TKestrinTS3::~TKestrinTS3() = default;

void TKestrinTS3::Close(std::unique_ptr<TKestrinTS3>& client) {
    client.reset();
}

void TKestrinTS3::SetReadTimeout(int32_t milliseconds) {
    const std::lock_guard operation(FOperation);
    FClient->SetReadTimeout(milliseconds);
}

void TKestrinTS3::SetReadTimeout(std::chrono::milliseconds timeout) {
    using Limit = std::numeric_limits<int32_t>;
    SetReadTimeout(static_cast<int32_t>(std::clamp<int64_t>(timeout.count(), 0, Limit::max())));
}

bool TKestrinTS3::Busy() const noexcept {
    return FBusy.test(std::memory_order_acquire);
}

bool TKestrinTS3::Connected() const noexcept {
    return FClient && FClient->Connected();
}

void TKestrinTS3::SendRaw(const std::string& Command, bool WaitForReply, bool AppendLineEnd) {
    const std::lock_guard operation(FOperation);
    // An unsent command must never pass for a successful one: CheckError would read the
    // previous reply again.
    if (!Connected())
        throw TNetworkError(messages::Format(messages::NotConnected, {FirstWord(Command)}));

    BusyMark mark(FBusy);
    // A complete reply already waiting was asked for by no command: the server is a reply
    // ahead, and every later command would take the reply of the one before it for its own.
    // What has arrived since the last reply counts too, not only what a read already took.
    // (A reply that arrives after the line is written is read as the line's own: that window
    // stays, see the class comment.)
    FClient->TakeWaiting();
    if (FRepliesOwed == 0 && HoldsCompleteReply(FClient->Buffered())) {
        FClient->Close();
        throw TNetworkError(messages::Format(messages::UnaskedReply, {FirstWord(Command)}));
    }
    FReceiveBuffer.clear();
    FReceiveIsReply = false;
    FLastCommand = FirstWord(Command);
    const std::string_view lineEnd = AppendLineEnd ? LineEnd : std::string_view();
    if (FLogStream) {
        FLogStream->WriteCommand(Command, lineEnd);
        FLogStream->Flush();
    }
    std::string bytes = Command;
    bytes += lineEnd;
    FClient->Write(bytes, FLastCommand);  // closes the connection when it fails
    // A line that is complete draws one reply; without waiting for it here, that reply is read
    // as the reply of the next command that waits.
    if (AppendLineEnd) ++FRepliesOwed;
    if (WaitForReply) ReadReply();
    ReportLogFailure();
}

// A log that could not be written is reported once the exchange is over: the connection and
// the reply (in ResponseLines) are as good as without the log.
void TKestrinTS3::ReportLogFailure() {
    if (!FLogStream) return;
    if (auto failure = FLogStream->TakeFailure()) throw TFileError(std::move(*failure));
}

void TKestrinTS3::ReceiveResponse() {
    const std::lock_guard operation(FOperation);
    {
        BusyMark mark(FBusy);
        ReadReply();
    }
    ReportLogFailure();
}

void TKestrinTS3::ReadReply() {
    const auto deadline = ReplyTimeLimitMs > 0
                              ? Clock::now() + std::chrono::milliseconds(ReplyTimeLimitMs)
                              : Clock::time_point::max();
    // A reply read without a command of its own follows the last one in the receive buffer.
    if (FReceiveIsReply) {
        FReceiveBuffer = FReplyBytes;
        FReceiveIsReply = false;
    }
    try {
        ReplyFramer framer;
        while (!framer.Complete()) {
            const std::string_view available = FClient->Buffered();
            if (available.empty()) {
                if (FLogStream) FLogStream->Flush();
                // Checked before the wait too: bytes that keep coming never let a wait fail.
                if (Clock::now() >= deadline) throw TooSlow(FLastCommand, ReplyTimeLimitMs);
                const auto status = FClient->Receive(WaitLimitMs(deadline));
                if (status != platform::ReceiveStatus::Received) {
                    if (Clock::now() >= deadline) throw TooSlow(FLastCommand, ReplyTimeLimitMs);
                    throw TTimeoutError(CauseOf(status));
                }
                continue;
            }
            const std::string_view taken = available.substr(0, framer.Feed(available));
            if (MaxReplyBytes > 0 &&
                FReceiveBuffer.size() + taken.size() > static_cast<uint64_t>(MaxReplyBytes))
                throw TReplyLimitError(messages::Format(
                    messages::ReplyTooLarge, {FLastCommand, std::to_string(MaxReplyBytes)}));
            FReceiveBuffer.append(taken);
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

}  // namespace kestrin
