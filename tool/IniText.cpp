/*
 * Turns the raw bytes of a settings file into UTF-8 text for the INI parser. A byte order mark
 * decides the encoding and is dropped; without one, well-formed UTF-8 is returned as it is and
 * other bytes go through the system code page. UTF-16 is decoded here unit by unit.
 */
#include "tool/IniText.h"

#include <cstdint>

#include "platform/SystemText.h"
#include "text/Utf8.h"

namespace kestrin::tool {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate; the caller replaces lone surrogates
// first.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8; a lone surrogate or an odd last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unit = [&](size_t i) {
        // Without the unsigned cast, a byte from 0x80 up could sign-extend and overwrite the other
        // half of the unit.
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        // The low half needs two whole bytes; a high surrogate cut off by the end counts as lone.
        if (high && i + 3 < bytes.size()) {
            const char16_t next = unit(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, high || low ? kReplacement : char32_t{u});
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

}  // namespace

std::string IniTextToUtf8(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf16LeMark)) return Utf16ToUtf8(fileBytes.substr(2), false);
    if (fileBytes.starts_with(kUtf16BeMark)) return Utf16ToUtf8(fileBytes.substr(2), true);
    std::string text;
    // Tested before well-formedness, which the mark itself would pass: left in, it would hide a
    // "[" opening the first line.
    if (fileBytes.starts_with(kUtf8Mark)) {
        text = fileBytes.substr(kUtf8Mark.size());
    } else if (IsWellFormedUtf8(fileBytes)) {
        return std::string(fileBytes);
    } else {
        text = platform::SystemTextToUtf8(fileBytes);
    }
    RepairUtf8(text);
    return text;
}

}  // namespace kestrin::tool
