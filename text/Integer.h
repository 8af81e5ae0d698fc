// Integers written as text: in decimal, as the protocol writes ids and numbers, and also in
// hexadecimal, as a settings file may write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin {

// Decimal digits with an optional "-" or "+" in the signed 64-bit range, nothing else.
bool ParseInt64(std::string_view text, int64_t& value);

enum class IntegerForms {
    Decimal,
    // Also hexadecimal digits of either case after "$", "x", "X", "0x" or "0X".
    DecimalOrHexadecimal,
};

// An optional "+" or "-", then digits in one of forms, and nothing else. The sign applies to
// the magnitude, whatever its form, and the signed value must lie in [min, max]: "-$FFFFFFFF"
// is -4294967295, never a 32-bit pattern negated back to 1.
std::optional<int64_t> ParseInteger(std::string_view text, IntegerForms forms, int64_t min,
                                    int64_t max);

}  // namespace kestrin
