/*
 * Checks a growing reply and notes its line breaks, with each Extend going on from where the last
 * one stopped. WellFormed and SplitLines answer from these notes when the length looked at equals
 * the reply's, and otherwise make a full pass. The notes are positions in one reply, so Reset has
 * to come before another is scanned.
 */
#include "query/core/ReplyScan.h"

#include <algorithm>
#include <cstring>

#include "query/core/ReplyLines.h"
#include "text/Utf8.h"

namespace kestrin {

// A sequence cut off by the end of what has arrived so far is at most this long; more bytes
// after the well-formed prefix mean that the sequence there is ill-formed.
constexpr size_t LongestCutSequence = 3;

void ReplyScan::Extend(std::string_view reply) {
    // The size test counts only until the first look; after that every later piece is taken in.
    if (FSeen == 0 && reply.size() < FBigReply) return;
    if (!FIllFormed) {
        FWellFormed += WellFormedUtf8Prefix(reply.substr(FWellFormed));
        // With 12 bytes and a prefix of 10, the 2 left over may be a cut sequence and are tried
        // again next time; 4 left over settle it.
        FIllFormed = reply.size() - FWellFormed > LongestCutSequence;
    }
    if (!FTooManyBreaks) NoteBreaks(reply);
    FSeen = reply.size();
}

void ReplyScan::NoteBreaks(std::string_view reply) {
    const size_t first = FBreaks.size();
    size_t lfEnd = first;
    for (const char c : {'\n', '\r'}) {
        for (size_t i = FSeen; i < reply.size();) {
            const void* at = std::memchr(reply.data() + i, c, reply.size() - i);
            if (!at) break;
            i = static_cast<size_t>(static_cast<const char*>(at) - reply.data());
            FBreaks.push_back(i++);
            // The limit covers the whole reply, not just this piece.
            if (FBreaks.size() > MaxBreaks) {
                FTooManyBreaks = true;
                FBreaks.clear();
                return;
            }
        }
        if (c == '\n') lfEnd = FBreaks.size();
    }
    const auto begin = FBreaks.begin();
    // For CR at 5 and LF at 6, the two searches append 6, then 5; the merge restores 5, 6. Entries
    // before first are smaller already.
    std::inplace_merge(begin + static_cast<std::ptrdiff_t>(first),
                       begin + static_cast<std::ptrdiff_t>(lfEnd), FBreaks.end());
}

void ReplyScan::Reset() noexcept {
    FSeen = 0;
    FWellFormed = 0;
    FIllFormed = false;
    FTooManyBreaks = false;
    FBreaks.clear();
}

bool ReplyScan::WellFormed(std::string_view reply) const noexcept {
    if (FSeen != reply.size()) return IsWellFormedUtf8(reply);
    // A sequence still cut at the end leaves the prefix short, so the complete reply fails here.
    return !FIllFormed && FWellFormed == reply.size();
}

void ReplyScan::SplitLines(std::string_view reply, std::vector<std::string_view>& lines) const {
    if (FTooManyBreaks || FSeen != reply.size())
        SplitReplyLines(reply, lines);
    else
        SplitReplyLines(reply, FBreaks, lines);
}

}  // namespace kestrin
