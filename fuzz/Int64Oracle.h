// Reading a signed 64-bit decimal independently of the code under test.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace kestrin::fuzz {

// An optional "+" or "-", then one or more ASCII digits within the signed 64-bit range, and
// nothing else. Accumulates a negative magnitude so that the minimum fits.
inline bool ParseInt64(std::string_view text, int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        if (magnitude < (Min + digit) / 10) return false;
        magnitude = magnitude * 10 - digit;
    }
    if (!negative && magnitude == Min) return false;
    value = negative ? magnitude : -magnitude;
    return true;
}

}  // namespace kestrin::fuzz
