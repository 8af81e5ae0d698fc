// The ServerQuery text codec: escaping of parameter values and the lookup of "key=value" in a
// reply line. TKestrinTS3 offers these as its static members; the readers of replies use them
// directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/Integer.h"

namespace kestrin::codec {

std::string Escape(std::string_view value);
// Every escape pair becomes its character; a backslash before any other character stays.
std::string Unescape(std::string_view text);
// " key=value" with the value escaped; the key goes out unchanged.
std::string FormatParam(std::string_view key, std::string_view value);

// A value found after "key=" in a line: its text up to the next blank, and whether more text
// (a blank) follows it on the line.
struct RawValue {
    std::string_view Text;
    bool Found = false;
    bool FollowedByText = false;
};

// The first "key=" at the start of the line or right after a blank.
RawValue FindRawValue(std::string_view key, std::string_view line);

// A value as a signed 64-bit integer, or the marker for one that is not an integer:
// -1 absent, -3 at the end of the line, 0 followed by more text.
int64_t ToInt64OrMarker(const RawValue& value);

// The value unescaped, empty when the key is absent.
std::string GetValue(std::string_view key, std::string_view line);
int64_t GetInt64Value(std::string_view key, std::string_view line);

}  // namespace kestrin::codec
