// The server's answer to a client that sends commands too fast.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin {

// For the error line «error id=524 ... extra_msg=please\swait\sN\sseconds»: the seconds the
// server asks to wait, the first number in extra_msg (1 when there is none or it is 0).
// Nothing for any other line.
std::optional<int64_t> FloodWaitSeconds(std::string_view errorLine);

}  // namespace kestrin
