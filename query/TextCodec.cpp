/*
 * Escapes values for a query line, undoes that escaping, and finds the value of one key in a raw
 * reply line. Lookups run on the line while it is still escaped: FindRawValue cuts out a view,
 * which GetValue then unescapes and GetInt64Value parses as it stands. That view points into the
 * caller's line and owns nothing, so the line must outlive it. The two letter tables mirror each
 * other; a pair changed in one but not the other breaks the round trip.
 */
#include "query/TextCodec.h"

namespace kestrin::codec {

namespace {

// The escaped form's second character for a character that travels escaped, or 0.
char EscapeLetter(char c) {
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

}  // namespace

std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size() + value.size() / 8);
    for (char c : value) {
        // 0 can mean "no escape" because no escape letter is 0; a NUL character in the value is
        // therefore copied unchanged.
        if (const char letter = EscapeLetter(c)) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // The bounds test comes before the look at the next character, so a lone backslash at the
        // end is copied as text. Pairs are taken from the left: two backslashes and an "s" become
        // one backslash and an "s", not a backslash and a blank.
        const char replacement = c == '\\' && i + 1 < text.size() ? UnescapeLetter(text[i + 1]) : 0;
        if (replacement) {
            out += replacement;
            i += 2;  // what a pair turns into never starts a further pair
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string FormatParam(std::string_view key, std::string_view value) {
    std::string param;
    param.reserve(key.size() + value.size() + 2);
    param += ' ';
    param += key;
    param += '=';
    param += Escape(value);
    return param;
}

RawValue FindRawValue(std::string_view key, std::string_view line) {
    // The first "key=" that stands at the start of the line or right after a blank.
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(key, from);
        if (at == std::string_view::npos) return {};
        const size_t after = at + key.size();
        // Looking for "id" in "cid=5 id=7" first hits position 1, where a "c" stands before it;
        // the search goes on from 2 and accepts position 6, giving "7". A key without "=" is
        // passed over in the same way.
        if ((at == 0 || line[at - 1] == ' ') && after < line.size() && line[after] == '=') {
            const std::string_view rest = line.substr(after + 1);
            // The first blank ends the value, since a blank inside a value travels as an escape
            // pair.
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
    // "n=x m=1" gives 0 for n, while "n=x" gives -3. A real -1, 0 or -3 in the reply looks the
    // same as the marker; callers that must tell them apart need Found and Text.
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
