#include "tool/UptimeText.h"

namespace kestrin::tool {

std::string UptimeText(int64_t seconds) {
    if (seconds <= 0) return std::to_string(seconds) + " Sek";
    const struct {
        int64_t length;
        const char* unit;
    } parts[] = {{86400, "T"}, {3600, "Std"}, {60, "Min"}, {1, "Sek"}};
    std::string text;
    for (const auto& part : parts) {
        const int64_t count = seconds / part.length;
        seconds %= part.length;
        if (count == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(count) + ' ' + part.unit;
    }
    return text;
}

}  // namespace kestrin::tool
