/*
 * Turns expected console text, written in UTF-8, into the bytes of the chosen encoding and
 * compares real output with an expectation that may hold wildcards. EncodeForConsole decodes one
 * character at a time and looks up its code page 1252 byte, or copies the text unchanged for
 * UTF-8. ConsoleMatches works on bytes and converts nothing, so both texts must already be in the
 * same encoding; the wildcards are plain ASCII and survive the conversion.
 */
#include "tool_e2e_console.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace kestrin::tool::e2e {

namespace {

// Code page 1252 at 0x80..0x9F; 0 marks the five unused bytes. Everything else below 0x100 is
// the code point itself.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one character of valid UTF-8 and advances past it.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    // The lead byte tells how many bytes follow. The euro sign, E2 82 AC, has two: 0x2 becomes
    // 0x82, then 0x20AC.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t cp = more == 3   ? lead & 0x07
                  : more == 2 ? lead & 0x0F
                  : more == 1 ? lead & 0x1F
                              : lead;
    // The size check keeps a sequence cut off at the end of the text from reading beyond it.
    while (more-- > 0 && pos < text.size()) {
        cp = cp << 6 | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    return cp;
}

char ToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    // A 0 in the table cannot match, since everything below 0x80 has already returned. The euro
    // sign is found at index 0 and becomes 0x80.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

bool MatchFrom(std::string_view actual, std::string_view expected) {
    // Takes whichever wildcard comes first; npos is the largest value, so one that is absent
    // loses. The two differ in their third character and cannot both match at one place.
    const std::size_t any = std::min(expected.find(kAnyText), expected.find(kAnyLines));
    if (any == std::string_view::npos) return actual == expected;
    if (actual.substr(0, any) != expected.substr(0, any)) return false;
    const bool acrossLines = expected.substr(any).starts_with(kAnyLines);
    actual.remove_prefix(any);
    expected.remove_prefix(any + (acrossLines ? kAnyLines.size() : kAnyText.size()));
    // Try every length of the wildcard, shortest first, within the line unless it spans lines.
    for (std::size_t n = 0; n <= actual.size(); ++n) {
        // The rest must match in full, further wildcards included. For "a12b" against "a{*}b",
        // "12b" and "2b" fail against "b" and the third try succeeds.
        if (MatchFrom(actual.substr(n), expected)) return true;
        // Comes after the attempt, so the wildcard may end right before a line break but not take
        // it in.
        if (!acrossLines && n < actual.size() && (actual[n] == '\r' || actual[n] == '\n')) break;
    }
    return false;
}

}  // namespace

// On false, encoding keeps the value it had.
bool ParseConsoleEncoding(std::string_view name, ConsoleEncoding& encoding) {
    std::string lower;
    for (const char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "utf-8" || lower == "utf8") {
        encoding = ConsoleEncoding::Utf8;
    } else if (lower == "cp1252" || lower == "windows-1252") {
        encoding = ConsoleEncoding::Cp1252;
    } else {
        return false;
    }
    return true;
}

std::string EncodeForConsole(std::string_view utf8, ConsoleEncoding encoding) {
    if (encoding == ConsoleEncoding::Utf8) return std::string(utf8);
    std::string bytes;
    // The loop has no step of its own, because NextCodePoint moves pos past the character.
    for (std::size_t pos = 0; pos < utf8.size();) bytes += ToCp1252(NextCodePoint(utf8, pos));
    return bytes;
}

bool ConsoleMatches(std::string_view actual, std::string_view expected) {
    return MatchFrom(actual, expected);
}

}  // namespace kestrin::tool::e2e
