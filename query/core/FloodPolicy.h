// What a client does when the server refuses a command because commands come too fast: wait as
// long as the server asks, then send the same line again, within the limits its user set.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin {

class Reply;

struct FloodLimits {
    bool WaitOnFlood = false;
    int RetriesPerCommand = 0;
    std::chrono::milliseconds WaitBudget{0};  // for the whole connection
};

// For the error line «error id=524 ... extra_msg=please\swait\sN\sseconds»: the seconds the
// server asks to wait, the first number in extra_msg (1 when there is none or it is 0).
// Nothing for any other line.
std::optional<int64_t> FloodWaitSeconds(std::string_view errorLine);

class FloodPolicy {
  public:
    explicit FloodPolicy(const FloodLimits& limits) noexcept : FLimits(limits) {}

    // For a reply after the command's line was sent again retries times: how long to wait
    // before it goes out once more, counted against the budget; nothing when the reply stands
    // (no flood refusal, waiting not asked for, retries or budget spent). Its error line is
    // read only for a flood refusal: a reply made of WebQuery's values writes its text (a whole
    // list's data line) only when it is asked for.
    std::optional<std::chrono::seconds> RetryAfter(const Reply& reply, int retries);

  private:
    FloodLimits FLimits;
    std::chrono::milliseconds FWaited{0};
};

}  // namespace kestrin
