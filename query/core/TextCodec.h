// The ServerQuery text codec: escaping of parameter values and the lookup of "key=value" in a
// reply line. TKestrinTS3 offers these as its static members; the readers of replies use them
// directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/Integer.h"

namespace kestrin::codec {

std::string Escape(std::string_view value);
// The escaped value at the end of out.
void AppendEscaped(std::string& out, std::string_view value);
// Every escape pair becomes its character; a backslash before any other character stays.
std::string Unescape(std::string_view text);
// " key=value" with the value escaped; the key goes out unchanged.
std::string FormatParam(std::string_view key, std::string_view value);
// The same at the end of a command line; a number needs no escaping.
void AppendParam(std::string& line, std::string_view key, std::string_view value);
void AppendParam(std::string& line, std::string_view key, int64_t value);

// A value found after "key=" in a line: its text up to the next blank, and whether more text
// (a blank) follows it on the line.
struct RawValue {
    std::string_view Text;
    bool Found = false;
    bool FollowedByText = false;
};

// The first "key=" at the start of the line or right after a blank.
RawValue FindRawValue(std::string_view key, std::string_view line);
// The same for several keys in one pass over the line: values[k] for keys[k]. Inline, so that
// the readers of big replies have the loop over their keys unrolled. repeated, when given, gets
// bit k set for each keys[k] that stands more than once.
template <size_t N>
std::array<RawValue, N> FindRawValues(std::string_view line,
                                      const std::array<std::string_view, N>& keys,
                                      uint32_t* repeated = nullptr) {
    static_assert(N <= 32, "one bit per key");
    std::array<RawValue, N> values{};
    size_t next = 0;  // records mostly list their keys in one order: the next one is tried first
    size_t start = 0;
    for (;;) {
        size_t blank = line.find(' ', start);
        const bool last = blank == std::string_view::npos;
        if (last) blank = line.size();
        const std::string_view word = line.substr(start, blank - start);
        const size_t eq = word.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view key = word.substr(0, eq);
            size_t k = next;
            if (k >= N || key != keys[k]) {
                k = 0;
                while (k < N && key != keys[k]) ++k;
            }
            if (k < N && !values[k].Found) {
                values[k] = {word.substr(eq + 1), true, !last};
                next = k + 1;
            } else if (k < N && repeated) {
                *repeated |= uint32_t{1} << k;
            }
        }
        if (last) return values;
        start = blank + 1;
    }
}

// A value as a signed 64-bit integer, or the marker for one that is not an integer:
// -1 absent, -3 at the end of the line, 0 followed by more text.
int64_t ToInt64OrMarker(const RawValue& value);

// The value unescaped, empty when the key is absent.
std::string GetValue(std::string_view key, std::string_view line);
int64_t GetInt64Value(std::string_view key, std::string_view line);

}  // namespace kestrin::codec
