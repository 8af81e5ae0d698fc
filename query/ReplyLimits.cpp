/*
 * Converts a reply's time limit into a fixed deadline and that deadline back into the wait allowed
 * for the next read, so that many small arrivals cannot stretch the total time. The remaining
 * functions phrase the errors for a broken limit and sort a captured read failure into the type
 * the caller is to see. A missing limit is carried through as the largest time point and comes out
 * as a wait of 0.
 */
#include "query/ReplyLimits.h"

#include <algorithm>
#include <new>

#include "query/Messages.h"

namespace kestrin {

Clock::time_point ReplyDeadline(int32_t limitMs, Clock::time_point start) {
    // Negative limits count as none, just like 0.
    if (limitMs <= 0) return Clock::time_point::max();
    return start + std::chrono::milliseconds(limitMs);
}

int32_t WaitLimitMs(Clock::time_point deadline, Clock::time_point now) {
    // The sentinel must be recognised before the subtraction, since it is no real time and must
    // come out as 0, not as a huge wait.
    if (deadline == Clock::time_point::max()) return 0;
    // Rounding up keeps the wait from ending just short of the deadline: 1.2 ms left gives 2. A
    // deadline already passed gives zero or less, which the next line raises to 1, so the caller
    // still makes one brief wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return static_cast<int32_t>(std::max<int64_t>(left.count(), 1));
}

TReplyLimitError TooSlow(const std::string& command, int32_t limitMs) {
    // Whole seconds are reported as such: 5000 is shown as 5 seconds, while 1500 stays 1500
    // milliseconds so that nothing is rounded away.
    if (limitMs % 1000 == 0)
        return TReplyLimitError(messages::Format(messages::ReplyTooSlowSeconds,
                                                 {command, std::to_string(limitMs / 1000)}));
    return TReplyLimitError(
        messages::Format(messages::ReplyTooSlowMilliseconds, {command, std::to_string(limitMs)}));
}

TReplyLimitError TooLarge(const std::string& command, int64_t maxBytes) {
    return TReplyLimitError(
        messages::Format(messages::ReplyTooLarge, {command, std::to_string(maxBytes)}));
}

// The failure arrives as an exception_ptr and is rethrown here only to sort it by type. It must
// not be null, because rethrow_exception requires a captured exception.
void RaiseReadFailure(std::exception_ptr failure, const std::string& command) {
    try {
        std::rethrow_exception(failure);
    } catch (const TReplyLimitError&) {
        // A bare throw passes on the original exception with its own type and text, as it does for
        // TTimeoutError below.
        throw;
    } catch (const std::bad_alloc&) {
        // The plain bad_alloc knows nothing of the command, so it is replaced by an error that
        // names it.
        throw TOutOfMemoryError(messages::Format(messages::OutOfMemory, {command}));
    } catch (const TTimeoutError&) {
        throw;
    } catch (...) {
        // Whatever else went wrong, even something not derived from std::exception, becomes a
        // timeout with the cause Other; the original error's text is not carried over.
        throw TTimeoutError(TTimeoutCause::Other);
    }
}

}  // namespace kestrin
