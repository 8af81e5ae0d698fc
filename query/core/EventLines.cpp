/*
 * Classifies the line at the front of a byte block, finds line ends, even one split across two
 * blocks, and turns a finished line into a TEvent. The functions keep no state, so after
 * Incomplete a caller asks again with more bytes.
 */
#include "query/core/EventLines.h"

#include "query/core/LineEnd.h"
#include "query/core/Records.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {
constexpr std::string_view EventWord = "notify";
}  // namespace

EventLine EventLineAt(std::string_view bytes) {
    if (bytes.empty()) return {};
    // A short prefix stays open: "not" is Incomplete, while "error" is already None.
    if (bytes.size() < EventWord.size())
        return EventWord.starts_with(bytes) ? EventLine{EventLineKind::Incomplete, 0} : EventLine{};
    if (!bytes.starts_with(EventWord)) return {};
    const size_t end = bytes.find(LineEnd);
    if (end == std::string_view::npos) return {EventLineKind::Incomplete, 0};
    return {EventLineKind::Complete, end + LineEnd.size()};
}

size_t LineEndIn(std::string_view bytes, bool afterLf) {
    // The LF came with the previous bytes, so only this CR is counted.
    if (afterLf && bytes.starts_with('\r')) return 1;
    const size_t end = bytes.find(LineEnd);
    return end == std::string_view::npos ? end : end + LineEnd.size();
}

TEvent ReadEvent(std::string_view line) {
    std::string repaired;
    if (!IsWellFormedUtf8(line)) {
        repaired = line;
        RepairUtf8(repaired);
    }
    const std::string_view text = repaired.empty() ? line : std::string_view(repaired);
    const size_t blank = text.find(' ');
    TEvent event;
    event.Name = text.substr(0, blank);
    if (blank != std::string_view::npos) event.Records = ParseRecords(text.substr(blank + 1));
    return event;
}

}  // namespace kestrin
