#include "query/core/ReplyLines.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "query/core/LineEnd.h"

namespace kestrin {

namespace {

// The next CR or LF at or after a position, found with one memchr per character rather than
// testing every byte against both; the ranges scanned never overlap, so a reply costs linear time.
class BreakFinder {
  public:
    explicit BreakFinder(std::string_view text)
        : FText(text), FLf(Find('\n', 0)), FCr(Find('\r', 0)) {}

    size_t Next(size_t i) {
        if (FLf < i) FLf = Find('\n', i);
        if (FCr < i) FCr = Find('\r', i);
        return std::min(FLf, FCr);
    }

  private:
    size_t Find(char c, size_t i) const {
        if (i >= FText.size()) return std::string_view::npos;
        const void* at = std::memchr(FText.data() + i, c, FText.size() - i);
        return at ? static_cast<size_t>(static_cast<const char*>(at) - FText.data())
                  : std::string_view::npos;
    }

    std::string_view FText;
    size_t FLf;
    size_t FCr;
};

// The same from the positions of every CR and LF, ascending, noted beforehand; positions at or
// past the end are no breaks.
class NotedBreaks {
  public:
    NotedBreaks(std::span<const size_t> breaks, size_t end) : FBreaks(breaks), FEnd(end) {}

    size_t Next(size_t i) {
        while (FNext < FBreaks.size() && FBreaks[FNext] < i) ++FNext;
        if (FNext == FBreaks.size() || FBreaks[FNext] >= FEnd) return std::string_view::npos;
        return FBreaks[FNext];
    }

  private:
    std::span<const size_t> FBreaks;
    size_t FEnd;
    size_t FNext = 0;
};

std::string_view WithoutFinalLineEnd(std::string_view reply) {
    if (reply.ends_with(LineEnd)) reply.remove_suffix(LineEnd.size());
    return reply;
}

template <class Breaks>
void Split(std::string_view reply, Breaks& breaks, std::vector<std::string_view>& lines) {
    lines.clear();
    const size_t n = reply.size();
    auto at = [&](size_t k) { return k < n ? reply[k] : '\0'; };

    size_t start = 0;
    size_t i = 0;
    while (i < n) {
        const size_t j = breaks.Next(i);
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
}

}  // namespace

std::vector<std::string_view> SplitReplyLines(std::string_view reply) {
    std::vector<std::string_view> lines;
    SplitReplyLines(reply, lines);
    return lines;
}

void SplitReplyLines(std::string_view reply, std::vector<std::string_view>& lines) {
    reply = WithoutFinalLineEnd(reply);
    BreakFinder breaks(reply);
    Split(reply, breaks, lines);
}

void SplitReplyLines(std::string_view reply, std::span<const size_t> breaks,
                     std::vector<std::string_view>& lines) {
    reply = WithoutFinalLineEnd(reply);
    NotedBreaks noted(breaks, reply.size());
    Split(reply, noted, lines);
}

}  // namespace kestrin
