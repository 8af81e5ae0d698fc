// What the client learns of a big reply's bytes as they arrive, while they are still in the
// cache: whether they are well-formed UTF-8, and where their CR and LF bytes are. A big reply
// then needs no pass of its own over all its bytes to be checked and split into lines. A small
// one is looked at once it is complete, in the cache anyway, at less cost than piece by piece.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrin {

class ReplyScan {
  public:
    // Breaks beyond this many are not noted, and the lines are found by a search instead: a
    // reply of nothing but line breaks must not cost eight times its size in notes.
    static constexpr size_t MaxBreaks = 4096;
    // Replies are looked at piece by piece from this size on.
    static constexpr size_t BigReply = 64 * 1024;

    explicit ReplyScan(size_t bigReply = BigReply) noexcept : FBigReply(bigReply) {}

    // Looks at the bytes of reply from where the last look ended; reply begins with the bytes
    // looked at before.
    void Extend(std::string_view reply);
    void Reset() noexcept;

    // For the reply looked at, whole.
    bool WellFormed(std::string_view reply) const noexcept;
    // Its lines, as SplitReplyLines makes them.
    void SplitLines(std::string_view reply, std::vector<std::string_view>& lines) const;

  private:
    void NoteBreaks(std::string_view reply);

    size_t FBigReply;
    size_t FSeen = 0;        // bytes looked at
    size_t FWellFormed = 0;  // the length of their well-formed prefix
    bool FIllFormed = false;
    bool FTooManyBreaks = false;
    std::vector<size_t> FBreaks;  // where the CR and LF bytes are, ascending
};

}  // namespace kestrin
