// The id of a reply's closing error line, the one word that says whether a command succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// The value of the line's first "id=" word when it is a plain decimal number of 0 or above
// (digits only, in the signed 64-bit range); nothing otherwise: absent, empty, signed, or
// followed by other text ("id=2568msg=..."). Such a line cannot tell success from failure.
std::optional<int64_t> ErrorIdOf(std::string_view errorLine);

// A reply refuses its command when its error id is above 0; an empty result (1281) passes
// when the caller takes it for an empty list.
constexpr bool IsRefusal(int64_t errorId, bool emptyResultPasses) noexcept {
    return errorId > 0 && !(errorId == EmptyResultId && emptyResultPasses);
}

}  // namespace kestrin
