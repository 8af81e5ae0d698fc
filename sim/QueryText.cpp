/*
 * Converts values to and from the escaped form of the query protocol and parses a command line
 * into its word, flags and parameters. Both directions read one table, so unescape() reverses
 * escape(). Parsing splits at blanks first and unescapes afterwards, which works because a blank
 * inside a value travels as "\s".
 */
#include "sim/QueryText.h"

#include <algorithm>

namespace ts3sim {
namespace {

struct EscapePair {
    char plain;
    char code;
};

// Plain characters and codes must each stay unique, or one of the two lookups would stop at the
// wrong row.
constexpr EscapePair kEscapes[] = {
    {'\\', '\\'}, {'/', '/'},  {' ', 's'},  {'|', 'p'},  {'\a', 'a'}, {'\b', 'b'},
    {'\f', 'f'},  {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'},
};

std::optional<char> codeFor(char plain) {
    for (const auto& e : kEscapes)
        if (e.plain == plain) return e.code;
    return std::nullopt;
}

std::optional<char> plainFor(char code) {
    for (const auto& e : kEscapes)
        if (e.code == code) return e.plain;
    return std::nullopt;
}

// Runs of blanks produce no empty words: " a  b" gives "a" and "b". The views point into `line`,
// which must outlive them.
std::vector<std::string_view> splitAtBlanks(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

std::string escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (auto code = codeFor(c)) {
            out += '\\';
            out += *code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An unknown code or a backslash at the very end is kept as it stands. Skipping the code
        // character keeps an escaped backslash followed by "s" from turning into a blank.
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (auto plain = plainFor(text[i + 1])) {
                out += *plain;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The first of several equal keys wins. A key given without "=" yields an empty string, so nullopt
// means the key is absent.
std::optional<std::string> Command::value(std::string_view key) const {
    auto it =
        std::find_if(params.begin(), params.end(), [&](const Param& p) { return p.key == key; });
    if (it == params.end()) return std::nullopt;
    return it->value.value_or(std::string());
}

bool Command::hasFlag(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

Command parseCommand(std::string_view line) {
    Command command;
    auto words = splitAtBlanks(line);
    if (words.empty()) return command;
    command.word = std::string(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view w = words[i];
        // A lone "-" is too short for a flag and becomes a parameter. The test precedes the search
        // for "=", so "-a=b" is the flag "a=b".
        if (w.size() > 1 && w.front() == '-') {
            command.flags.emplace_back(w.substr(1));
            continue;
        }
        // Only the first "=" separates: "k=a=b" has the value "a=b". Keys are stored without
        // unescaping.
        auto eq = w.find('=');
        if (eq == std::string_view::npos)
            command.params.push_back({std::string(w), std::nullopt});
        else
            command.params.push_back({std::string(w.substr(0, eq)), unescape(w.substr(eq + 1))});
    }
    return command;
}

}  // namespace ts3sim
