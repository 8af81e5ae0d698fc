// Internal helpers of the text codec shared by the reply lookups and the server list reader.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/Integer.h"

namespace kestrin {

// A value found after "key=" in a line: its text up to the next blank, and whether more text
// (a blank) follows it on the line.
struct RawValue {
    std::string_view Text;
    bool Found = false;
    bool FollowedByText = false;
};

RawValue FindRawValue(std::string_view key, std::string_view line);

// A value as a signed 64-bit integer, or the marker for one that is not an integer:
// -1 absent, -3 at the end of the line, 0 followed by more text.
int64_t ToInt64OrMarker(const RawValue& value);

}  // namespace kestrin
