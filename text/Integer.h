// Integers written in decimal, as the protocol and the settings write ids and numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrin {

// Decimal digits with an optional "-" or "+" in the signed 64-bit range, nothing else.
bool ParseInt64(std::string_view text, int64_t& value);

}  // namespace kestrin
