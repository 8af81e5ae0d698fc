#include "query/ReplyLines.h"

namespace kestrin {

std::vector<std::string> SplitReplyLines(std::string_view reply) {
    if (reply.size() >= 2 && reply.substr(reply.size() - 2) == "\n\r") reply.remove_suffix(2);
    const size_t n = reply.size();
    auto at = [&](size_t k) { return k < n ? reply[k] : '\0'; };

    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < n) {
        const size_t j = reply.find_first_of("\r\n", i);
        if (j == std::string_view::npos) break;
        lines.emplace_back(reply.substr(start, j - start));
        if (reply[j] == '\n') {
            // LF CR reads as CR LF, one break; a lone LF is one break.
            i = at(j + 1) == '\r' ? j + 2 : j + 1;
        } else if (at(j + 1) == '\n' && at(j + 2) != '\r') {
            i = j + 2;  // CR LF
        } else {
            i = j + 1;  // lone CR, or CR before an LF CR pair that reads as CR LF of its own
        }
        start = i;
    }
    if (start < n) lines.emplace_back(reply.substr(start));
    return lines;
}

}  // namespace kestrin
