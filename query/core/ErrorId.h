// The id of a reply's closing error line, the one word that says whether a command succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin {

// The value of the line's first "id=" word when it is a plain decimal number of 0 or above
// (digits only, in the signed 64-bit range); nothing otherwise: absent, empty, signed, or
// followed by other text ("id=2568msg=..."). Such a line cannot tell success from failure.
std::optional<int64_t> ErrorIdOf(std::string_view errorLine);

}  // namespace kestrin
