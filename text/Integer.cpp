#include "text/Integer.h"

#include <charconv>

namespace kestrin {

bool ParseInt64(std::string_view text, int64_t& value) {
    // Nearly every number on the wire is a few plain digits: up to 18 of them cannot overflow.
    if (!text.empty() && text.size() <= 18) {
        int64_t number = 0;
        size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            number = number * 10 + (text[i] - '0');
        if (i == text.size()) {
            value = number;
            return true;
        }
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace kestrin
