/*
 * Breaks a span down by division and remainder, largest unit first, joining the parts with spaces.
 */
#include "tool/UptimeText.h"

#include "tool/Texts.h"

namespace kestrin::tool {

std::string UptimeText(int64_t seconds) {
    // For 0 the loop would skip every unit and return an empty text.
    if (seconds <= 0) return TextOf(Text::Seconds, {std::to_string(seconds)});
    const struct {
        int64_t length;
        Text unit;
    } parts[] = {{86400, Text::Days}, {3600, Text::Hours}, {60, Text::Minutes}, {1, Text::Seconds}};
    std::string text;
    for (const auto& part : parts) {
        const int64_t count = seconds / part.length;
        // 97800 leaves 11400 after the days, then 600 after the hours.
        seconds %= part.length;
        if (count == 0) continue;
        if (!text.empty()) text += ' ';
        text += TextOf(part.unit, {std::to_string(count)});
    }
    return text;
}

}  // namespace kestrin::tool
