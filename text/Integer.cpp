#include "text/Integer.h"

#include <limits>

namespace kestrin {

namespace {

int DigitValue(char c, unsigned base) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    return digit >= 0 && static_cast<unsigned>(digit) < base ? digit : -1;
}

// The digits' value, nothing when there are none, another character follows, or the value
// passes limit (checked at every digit, so nothing overflows).
std::optional<uint64_t> Magnitude(std::string_view digits, unsigned base, uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0 || static_cast<uint64_t>(digit) > limit ||
            value > (limit - static_cast<uint64_t>(digit)) / base)
            return std::nullopt;
        value = value * base + static_cast<uint64_t>(digit);
    }
    return value;
}

// The hexadecimal digits after a prefix, or nothing when text has no prefix.
std::optional<std::string_view> HexadecimalDigits(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) return text.substr(2);
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return text.substr(1);
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view text, IntegerForms forms, int64_t min,
                                    int64_t max) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The bound on the magnitude follows from the sign, so the range is checked with the sign
    // applied: 0 - min in unsigned arithmetic is the magnitude of the lowest value.
    const uint64_t limit = negative ? (min > 0 ? 0 : 0 - static_cast<uint64_t>(min))
                                    : (max < 0 ? 0 : static_cast<uint64_t>(max));
    std::optional<uint64_t> magnitude;
    if (const auto hex = HexadecimalDigits(text);
        hex && forms == IntegerForms::DecimalOrHexadecimal)
        magnitude = Magnitude(*hex, 16, limit);
    else
        magnitude = Magnitude(text, 10, limit);
    if (!magnitude) return std::nullopt;
    const int64_t value =
        negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
    if (value < min || value > max) return std::nullopt;
    return value;
}

bool ParseInt64(std::string_view text, int64_t& value) {
    // Nearly every number on the wire is a few plain digits: up to 18 of them cannot overflow.
    if (!text.empty() && text.size() <= 18) {
        int64_t number = 0;
        size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            number = number * 10 + (text[i] - '0');
        if (i == text.size()) {
            value = number;
            return true;
        }
    }
    const auto number =
        ParseInteger(text, IntegerForms::Decimal, std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max());
    if (!number) return false;
    value = *number;
    return true;
}

}  // namespace kestrin
