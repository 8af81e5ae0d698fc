#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "platform/ExecutablePath.h"
#include "query/Greeting.h"
#include "query/KestrinTS3.h"
#include "query/Messages.h"
#include "query/ReplyFramer.h"
#include "query/ReplyLines.h"
#include "query/TcpClient.h"
#include "query/TrafficLog.h"
#include "query/Utf8.h"

namespace kestrin {

namespace {

constexpr int32_t DefaultReadTimeoutMs = 5000;
constexpr std::string_view LineEnd = "\n\r";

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
    } catch (...) {
        throw TTimeoutError();
    }
}

bool HoldsCompleteReply(std::string_view bytes) {
    ReplyFramer framer;
    framer.Feed(bytes);
    return framer.Complete();
}

}  // namespace

// The reply as text: the received bytes themselves when they are well-formed UTF-8 (the usual
// case, read without a copy), a repaired copy otherwise.
std::string_view TKestrinTS3::DecodedReply() {
    if (IsWellFormedUtf8(FReceiveBuffer)) return FReceiveBuffer;
    FDecodedReply = FReceiveBuffer;
    RepairUtf8(FDecodedReply);
    return FDecodedReply;
}

TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, bool LogTraffic) {
    if (LogTraffic)
        FLogStream =
            std::make_unique<TrafficLog>(platform::ExecutableDirectory() + "KestrinTS3.log");
    const bool ipv6 = !Host.empty() && Host.front() == '[';
    const auto port = static_cast<uint16_t>(Port & 0xFFFF);
    FClient = std::make_unique<TcpClient>(Host, port, ipv6);
    SetReadTimeout(DefaultReadTimeoutMs);
    // Nothing is sent to a peer that does not speak ServerQuery: a login line would hand the
    // password to whatever listens there.
    AwaitGreeting(*FClient, Host, port);
}

TKestrinTS3::~TKestrinTS3() = default;

void TKestrinTS3::Close(std::unique_ptr<TKestrinTS3>& client) {
    client.reset();
}

void TKestrinTS3::SetReadTimeout(int32_t milliseconds) {
    FClient->SetReadTimeout(milliseconds);
}

bool TKestrinTS3::Busy() const noexcept {
    return FBusy.test(std::memory_order_acquire);
}

bool TKestrinTS3::Connected() const noexcept {
    return FClient && FClient->Connected();
}

void TKestrinTS3::SendRaw(const std::string& Command, bool WaitForReply, bool AppendLineEnd) {
    // An unsent command must never pass for a successful one: CheckError would read the
    // previous reply again.
    if (!Connected())
        throw TNetworkError(messages::Format(messages::NotConnected, {FirstWord(Command)}));

    BusyMark mark(FBusy);
    // A complete reply already waiting was asked for by no command: the server is a reply
    // ahead, and every later command would take the reply of the one before it for its own.
    if (FRepliesOwed == 0 && HoldsCompleteReply(FClient->Buffered())) {
        FClient->Close();
        throw TNetworkError(messages::Format(messages::UnaskedReply, {FirstWord(Command)}));
    }
    FReceiveBuffer.clear();
    FLastCommand = FirstWord(Command);
    const std::string_view lineEnd = AppendLineEnd ? LineEnd : std::string_view();
    try {
        if (FLogStream) FLogStream->WriteCommand(Command, lineEnd);
        std::string bytes = Command;
        bytes += lineEnd;
        if (FLogStream) FLogStream->Flush();
        FClient->Write(bytes, FLastCommand);
    } catch (...) {
        // The peer may hold part of the line; a later command must not complete it.
        FClient->Close();
        throw;
    }
    // A line that is complete draws one reply; without waiting for it here, that reply is read
    // as the reply of the next command that waits.
    if (AppendLineEnd) ++FRepliesOwed;
    if (WaitForReply) ReadReply();
}

void TKestrinTS3::ReceiveResponse() {
    BusyMark mark(FBusy);
    ReadReply();
}

void TKestrinTS3::ReadReply() {
    const auto deadline = ReplyTimeLimitMs > 0
                              ? Clock::now() + std::chrono::milliseconds(ReplyTimeLimitMs)
                              : Clock::time_point::max();
    try {
        ReplyFramer framer;
        while (!framer.Complete()) {
            const std::string_view available = FClient->Buffered();
            if (available.empty()) {
                if (FLogStream) FLogStream->Flush();
                // Checked before the wait too: bytes that keep coming never let a wait fail.
                if (Clock::now() >= deadline) throw TooSlow(FLastCommand, ReplyTimeLimitMs);
                if (!FClient->Receive(WaitLimitMs(deadline))) {
                    if (Clock::now() >= deadline) throw TooSlow(FLastCommand, ReplyTimeLimitMs);
                    throw TTimeoutError();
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
        FResponseLines = SplitReplyLines(DecodedReply());
        if (FRepliesOwed > 0) --FRepliesOwed;
    } catch (...) {
        // Whatever is left of this reply must not be read as the reply of a later command.
        FClient->Close();
        if (FLogStream) {
            try {
                FLogStream->Flush();
            } catch (...) {
            }
        }
        RaiseReadFailure(std::current_exception(), FLastCommand);
    }
}

}  // namespace kestrin
