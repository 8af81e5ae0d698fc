// Blanks and tabs around names, values and list entries of the settings.
#pragma once

#include <string_view>

namespace kestrin::tool {

inline std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kestrin::tool
