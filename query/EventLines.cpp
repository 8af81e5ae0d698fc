/*
 * Finds event lines and line ends at the front of received bytes, which may stop anywhere.
 */
#include "query/EventLines.h"

namespace kestrin {

namespace {
constexpr std::string_view EventWord = "notify";
constexpr std::string_view LineEnd = "\n\r";
}  // namespace

EventLine EventLineAt(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Too short to tell: "not" may still become an event, "err" cannot.
    if (bytes.size() < EventWord.size())
        return EventWord.starts_with(bytes) ? EventLine{EventLineKind::Incomplete, 0} : EventLine{};
    if (!bytes.starts_with(EventWord)) return {};
    const size_t end = bytes.find(LineEnd);
    if (end == std::string_view::npos) return {EventLineKind::Incomplete, 0};
    return {EventLineKind::Complete, end + LineEnd.size()};
}

size_t LineEndIn(std::string_view bytes, bool afterLf) {
    // The pair was split between two reads, so its second half alone ends the line.
    if (afterLf && bytes.starts_with('\r')) return 1;
    const size_t end = bytes.find(LineEnd);
    return end == std::string_view::npos ? end : end + LineEnd.size();
}

}  // namespace kestrin
