// Converting a settings value to a signed 32-bit integer, on arbitrary text: the result is the
// default exactly when the text is not an integer in the accepted form, and a converted value
// reads back the same from its decimal and its hexadecimal form.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "tool/IniFile.h"

namespace {

bool AllOf(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// The accepted form as worded: leading blanks, a sign, then a "$", "x", "X", "0x" or "0X"
// prefix with at most eight significant hexadecimal digits read as a 32-bit pattern, or
// decimal digits within range; nothing after the number.
std::optional<int32_t> Expected(std::string_view value) {
    std::string text(value);
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    std::string_view rest = text;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const bool negative = rest.starts_with('-');
    if (rest.starts_with('-') || rest.starts_with('+')) rest.remove_prefix(1);

    size_t prefix = 0;
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        prefix = 2;
    else if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        prefix = 1;
    const std::string_view digits = rest.substr(prefix);
    if (prefix > 0) {
        if (!AllOf(digits, "0123456789abcdefABCDEF")) return std::nullopt;
        const std::string_view significant = WithoutLeadingZeros(digits);
        if (significant.size() > 8) return std::nullopt;
        const auto pattern =
            significant.empty()
                ? 0u
                : static_cast<uint32_t>(std::stoul(std::string(significant), nullptr, 16));
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }
    if (!AllOf(digits, "0123456789")) return std::nullopt;
    const std::string_view significant = WithoutLeadingZeros(digits);
    if (significant.size() > 10) return std::nullopt;
    const int64_t magnitude = significant.empty() ? 0 : std::stoll(std::string(significant));
    const int64_t number = negative ? -magnitude : magnitude;
    if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(number);
}

std::string Hex(uint32_t pattern) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4) text += Digits[pattern >> shift & 0xF];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kestrin::tool::IniInteger;
    const std::string_view text = kestrin::fuzz::AsText(data, size);
    const std::optional<int32_t> expected = Expected(text);
    const int32_t first = IniInteger(text, 84600);
    const int32_t second = IniInteger(text, -7);
    if (!expected) {
        FUZZ_CHECK(first == 84600 && second == -7);
        return 0;
    }
    FUZZ_CHECK(first == *expected && second == *expected);
    FUZZ_CHECK(IniInteger(std::to_string(first), 0) == first);
    FUZZ_CHECK(IniInteger(std::to_string(first), 1) == first);
    FUZZ_CHECK(IniInteger("$" + Hex(static_cast<uint32_t>(first)), 0) == first);
    FUZZ_CHECK(IniInteger("0x" + Hex(static_cast<uint32_t>(first)), 1) == first);
    return 0;
}
