// The simulator's own small codec for ServerQuery text: value escaping and command parsing.
// Kept apart from the client library on purpose, so a fault there cannot hide in both ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts3sim {

// Escapes a value for the wire: \\ \/ \s \p \a \b \f \n \r \t \v.
std::string escape(std::string_view value);

// Undoes escape(); a backslash before any other character, or at the end, stays as it is.
std::string unescape(std::string_view text);

// One received command line, split at blanks: the command word, then "key=value" parameters
// (values unescaped), "-flag" options and bare words (kept as parameters with no value).
struct Command {
    std::string word;
    struct Param {
        std::string key;
        std::optional<std::string> value;
    };
    std::vector<Param> params;
    std::vector<std::string> flags;  // without the leading '-'

    // The unescaped value of the first parameter with this key.
    std::optional<std::string> value(std::string_view key) const;
    bool hasFlag(std::string_view flag) const;
};

Command parseCommand(std::string_view line);

}  // namespace ts3sim
