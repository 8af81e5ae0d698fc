// Converting a settings value to a signed 32-bit integer, on arbitrary text: the result is the
// default exactly when the text is not an integer in the accepted form, and a converted value
// reads back the same from its decimal and its hexadecimal form, sign and magnitude.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/Int64Oracle.h"
#include "tool/IniFile.h"

namespace {

// The accepted form as worded: leading blanks, a sign, then decimal digits or a "$", "x", "X",
// "0x" or "0X" prefix and hexadecimal digits; the sign applies to the magnitude, and the value
// with its sign must lie in the signed 32-bit range. Nothing after the number.
std::optional<int32_t> Expected(std::string_view value) {
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    int64_t number = 0;
    if (!kestrin::fuzz::ParseInt64(value, number, true)) return std::nullopt;
    if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(number);
}

// The sign and eight hexadecimal digits of the magnitude.
std::string Hex(std::string_view prefix, int32_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    const uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::string text = value < 0 ? "-" : "";
    text += prefix;
    for (int shift = 28; shift >= 0; shift -= 4) text += Digits[magnitude >> shift & 0xF];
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
    FUZZ_CHECK(IniInteger(Hex("$", first), 0) == first);
    FUZZ_CHECK(IniInteger(Hex("0x", first), 1) == first);
    return 0;
}
