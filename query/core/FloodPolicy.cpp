/*
 * Reads the wait out of a flood refusal and charges it to FWaited, which only grows, so the
 * commands of one policy share a single budget.
 */
#include "query/core/FloodPolicy.h"

#include <algorithm>
#include <string>

#include <kestrin/KestrinTS3.h>
#include "query/core/Reply.h"
#include "query/core/TextCodec.h"

namespace kestrin {

namespace {

// Far beyond any budget a caller could give; keeps the reading free of overflow.
constexpr int64_t SecondsCap = int64_t{1} << 40;

}  // namespace

std::optional<int64_t> FloodWaitSeconds(std::string_view errorLine) {
    if (codec::GetInt64Value("id", errorLine) != FloodingId) return std::nullopt;
    const std::string extra = codec::GetValue("extra_msg", errorLine);
    size_t at = extra.find_first_of("0123456789");
    int64_t seconds = 0;
    // Without a digit, at is npos and the loop is skipped; the 0 left becomes 1 below.
    for (; at < extra.size() && extra[at] >= '0' && extra[at] <= '9'; ++at)
        seconds = std::min(SecondsCap, seconds * 10 + (extra[at] - '0'));
    return std::max<int64_t>(seconds, 1);
}

std::optional<std::chrono::seconds> FloodPolicy::RetryAfter(const Reply& reply, int retries) {
    if (reply.ErrorId() != FloodingId || !FLimits.WaitOnFlood ||
        retries >= FLimits.RetriesPerCommand)
        return std::nullopt;
    const std::optional<int64_t> seconds = FloodWaitSeconds(reply.ErrorLine());
    // With a budget of 5000 ms and 3000 ms spent, 2 s is granted and 3 s is not; SecondsCap keeps
    // the product within int64_t.
    if (!seconds || *seconds * 1000 > (FLimits.WaitBudget - FWaited).count()) return std::nullopt;
    const std::chrono::seconds wait(*seconds);
    FWaited += wait;
    return wait;
}

}  // namespace kestrin
