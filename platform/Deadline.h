// Deadlines on the steady clock, and what is left of one as a wait's bound in milliseconds.
// Every wait of the client is bounded this one way, also when a signal cuts it short.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace kestrin::platform {

using Clock = std::chrono::steady_clock;

// A deadline that never passes.
inline constexpr Clock::time_point NoDeadline = Clock::time_point::max();
// A wait's bound, or a timeout, of no limit (as poll takes it).
inline constexpr int32_t NoLimit = -1;

// The deadline timeout after now; none for a timeout of 0 or less, or one too long to count.
inline Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout,
                                       Clock::time_point now = Clock::now()) {
    // Compared in milliseconds: the clock's finer count of a timeout past some 292 years wraps.
    const auto room = std::chrono::floor<std::chrono::milliseconds>(NoDeadline - now);
    if (timeout.count() <= 0 || timeout >= room) return NoDeadline;
    return now + timeout;
}

// The same for a timeout in milliseconds, 0 or less meaning no limit.
inline Clock::time_point DeadlineAfterMs(int64_t timeoutMs, Clock::time_point now = Clock::now()) {
    return DeadlineAfter(std::chrono::milliseconds(timeoutMs), now);
}

// A timeout as a count of milliseconds that a 32-bit wait takes: below 0 counts as 0, and one
// too long to count waits as long as such a count can.
constexpr int32_t ClampedMilliseconds(int64_t milliseconds) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(milliseconds, 0, std::numeric_limits<int32_t>::max()));
}

constexpr int32_t ClampedMilliseconds(std::chrono::milliseconds timeout) {
    return ClampedMilliseconds(timeout.count());
}

// The milliseconds left until deadline, rounded up, as seen at now: NoLimit for no deadline,
// 0 once it has passed.
inline int32_t MillisecondsLeft(Clock::time_point deadline, Clock::time_point now = Clock::now()) {
    if (deadline == NoDeadline) return NoLimit;
    if (deadline <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return ClampedMilliseconds(left);
}

}  // namespace kestrin::platform
