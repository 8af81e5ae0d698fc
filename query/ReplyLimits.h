// The bounds of one reply's read, and the report a failed read ends in.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

using Clock = std::chrono::steady_clock;

// The end of a reply's read begun at START for a time limit in ms (0: none,
// Clock::time_point::max()).
Clock::time_point ReplyDeadline(int32_t limitMs, Clock::time_point start);

// The longest the next wait for reply bytes may take, seen at NOW: what is left until the
// deadline (at least 1 ms, since 0 would mean no limit), or 0 for none.
int32_t WaitLimitMs(Clock::time_point deadline, Clock::time_point now);

TReplyLimitError TooSlow(const std::string& command, int32_t limitMs);
TReplyLimitError TooLarge(const std::string& command, int64_t maxBytes);

// A read that failed ends in one of three reports: a limit that was set, memory that ran out,
// or else the reply did not arrive.
[[noreturn]] void RaiseReadFailure(std::exception_ptr failure, const std::string& command);

}  // namespace kestrin
