// Escaping, unescaping and the key lookups in reply lines, on arbitrary text.
//
// Input: a length-prefixed key, then the line (also escaped and unescaped as a value).
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/Int64Oracle.h"

namespace {

using kestrin::TKestrinTS3;

bool TravelsEscaped(char c) {
    return std::string_view("\\/ |\a\b\f\n\r\t\v").find(c) != std::string_view::npos;
}

void CheckEscape(std::string_view value) {
    const std::string escaped = TKestrinTS3::Escape(value);
    size_t escapes = 0;
    for (const char c : value) escapes += TravelsEscaped(c);
    FUZZ_CHECK(escaped.size() == value.size() + escapes);
    for (const char c : escaped) FUZZ_CHECK(c == '\\' || c == '/' || !TravelsEscaped(c));
    FUZZ_CHECK(TKestrinTS3::Unescape(escaped) == value);
    FUZZ_CHECK(TKestrinTS3::FormatParam("k", value) == " k=" + escaped);
}

char LetterMeaning(char letter) {
    const std::string_view letters = "\\/spabfnrtv";
    const std::string_view meanings = "\\/ |\a\b\f\n\r\t\v";
    const size_t at = letters.find(letter);
    return at == std::string_view::npos ? 0 : meanings[at];
}

// Unescaping as worded: scan with i over the current text, delete the backslash of a known
// pair and overwrite the letter with its meaning, then step past it.
std::string UnescapeLiterally(std::string_view text) {
    std::string s(text);
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') continue;
        const char meaning = LetterMeaning(s[i + 1]);
        if (!meaning) continue;
        s.erase(i, 1);
        s[i] = meaning;
    }
    return s;
}

// The lookups as worded: find " key=" in the line with a blank in front, take the rest up to
// its first blank.
void CheckLookups(std::string_view key, std::string_view line) {
    const std::string pattern = " " + std::string(key) + "=";
    const size_t at = (" " + std::string(line)).find(pattern);
    const std::string value = TKestrinTS3::GetValue(key, line);
    const int64_t number = TKestrinTS3::GetInt64Value(key, line);
    if (at == std::string::npos) {
        FUZZ_CHECK(value.empty());
        FUZZ_CHECK(number == -1);
        return;
    }
    const std::string_view rest = line.substr(at + key.size() + 1);
    const size_t blank = rest.find(' ');
    const std::string_view raw = rest.substr(0, blank);
    FUZZ_CHECK(value == UnescapeLiterally(raw));
    int64_t expected;
    if (!kestrin::fuzz::ParseInt64(raw, expected))
        expected = blank == std::string_view::npos ? -3 : 0;
    FUZZ_CHECK(number == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = kestrin::fuzz::AsText(data, size);
    const std::string_view key = kestrin::fuzz::TakePrefixed(input);
    const std::string_view line = input;

    CheckEscape(line);
    CheckEscape(key);
    FUZZ_CHECK(TKestrinTS3::Unescape(line) == UnescapeLiterally(line));
    CheckLookups(key, line);
    return 0;
}
