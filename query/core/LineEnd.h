// The protocol's line end, both ways: LF then CR, in this order.
#pragma once

#include <string_view>

namespace kestrin {

inline constexpr std::string_view LineEnd = "\n\r";

}  // namespace kestrin
