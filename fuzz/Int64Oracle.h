// Reading a signed 64-bit integer independently of the code under test.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace kestrin::fuzz {

// An optional "+" or "-", then one or more ASCII digits within the signed 64-bit range, and
// nothing else. Accumulates a negative magnitude so that the minimum fits.
// With hexadecimal, also one of the prefixes "$", "x", "X", "0x", "0X" and one or more
// hexadecimal digits of either case, whose value the sign applies to as to a decimal's.
inline bool ParseInt64(std::string_view text, int64_t& value, bool hexadecimal = false) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (hexadecimal) {
        const size_t prefix =
            text.starts_with("0x") || text.starts_with("0X")                          ? 2
            : text.starts_with('$') || text.starts_with('x') || text.starts_with('X') ? 1
                                                                                      : 0;
        if (prefix > 0) base = 16;
        text.remove_prefix(prefix);
    }
    if (text.empty()) return false;
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    int64_t magnitude = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'                 ? c - '0'
                          : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1;
        if (digit < 0) return false;
        if (magnitude < (Min + digit) / base) return false;
        magnitude = magnitude * base - digit;
    }
    if (!negative && magnitude == Min) return false;
    value = negative ? magnitude : -magnitude;
    return true;
}

}  // namespace kestrin::fuzz
