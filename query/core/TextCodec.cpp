#include "query/core/TextCodec.h"

#include <array>
#include <charconv>
#include <iterator>

namespace kestrin::codec {

namespace {

// The escaped form's second character for a character that travels escaped, or 0.
constexpr char EscapeLetter(char c) {
    switch (c) {
        case '\\':
            return '\\';
        case '/':
            return '/';
        case ' ':
            return 's';
        case '|':
            return 'p';
        case '\a':
            return 'a';
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        case '\v':
            return 'v';
        default:
            return 0;
    }
}

// The character an escape letter stands for, or 0 for a letter that is no escape.
char UnescapeLetter(char c) {
    switch (c) {
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 's':
            return ' ';
        case 'p':
            return '|';
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        default:
            return 0;
    }
}

// EscapeLetter for every byte, looked up once per byte of a value.
constexpr std::array<char, 256> EscapeLetters = [] {
    std::array<char, 256> letters{};
    for (size_t c = 0; c < letters.size(); ++c)
        letters[c] = EscapeLetter(static_cast<char>(static_cast<unsigned char>(c)));
    return letters;
}();

}  // namespace

void AppendEscaped(std::string& out, std::string_view value) {
    // Runs of characters that travel as they are are copied whole.
    size_t run = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char letter = EscapeLetters[static_cast<unsigned char>(value[i])];
        if (!letter) continue;
        out.append(value, run, i - run);
        out += '\\';
        out += letter;
        run = i + 1;
    }
    out.append(value, run);
}

std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size() + value.size() / 8);
    AppendEscaped(out, value);
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (;;) {
        // Text up to the next backslash is copied whole.
        const size_t slash = text.find('\\');
        out.append(text.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        const char replacement = slash + 1 < text.size() ? UnescapeLetter(text[slash + 1]) : 0;
        if (replacement) {
            out += replacement;
            text.remove_prefix(slash + 2);  // what a pair turns into never starts a further pair
        } else {
            out += '\\';
            text.remove_prefix(slash + 1);
        }
    }
}

std::string FormatParam(std::string_view key, std::string_view value) {
    std::string param;
    param.reserve(key.size() + value.size() + value.size() / 8 + 2);
    AppendParam(param, key, value);
    return param;
}

void AppendParam(std::string& line, std::string_view key, std::string_view value) {
    line += ' ';
    line += key;
    line += '=';
    AppendEscaped(line, value);
}

void AppendParam(std::string& line, std::string_view key, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    line += ' ';
    line += key;
    line += '=';
    line.append(digits, end);
}

RawValue FindRawValue(std::string_view key, std::string_view line) {
    // The first "key=" that stands at the start of the line or right after a blank.
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(key, from);
        if (at == std::string_view::npos) return {};
        const size_t after = at + key.size();
        if ((at == 0 || line[at - 1] == ' ') && after < line.size() && line[after] == '=') {
            const std::string_view rest = line.substr(after + 1);
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) return {rest, true, false};
            return {rest.substr(0, blank), true, true};
        }
        from = at + 1;
    }
}

int64_t ToInt64OrMarker(const RawValue& value) {
    if (!value.Found) return -1;
    int64_t number;
    if (ParseInt64(value.Text, number)) return number;
    return value.FollowedByText ? 0 : -3;
}

std::string GetValue(std::string_view key, std::string_view line) {
    const RawValue value = FindRawValue(key, line);
    return value.Found ? Unescape(value.Text) : std::string();
}

int64_t GetInt64Value(std::string_view key, std::string_view line) {
    return ToInt64OrMarker(FindRawValue(key, line));
}

}  // namespace kestrin::codec
