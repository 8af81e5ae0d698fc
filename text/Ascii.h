// ASCII letters compared without regard to case, for protocol words and header names.
#pragma once

#include <string_view>

namespace kestrin {

// Whether text is lower once its ASCII capitals are made small; lower is all lower case.
inline bool EqualsAsciiLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace kestrin
