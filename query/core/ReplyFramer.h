// Knows when a ServerQuery reply is complete, without touching a socket.
//
// A reply is complete when the bytes received for it end with LF CR and either begin with
// "error " (letters in any case) or contain LF CR "error" (exactly) anywhere. The framer is fed
// the bytes as they arrive, in chunks of any size, and decides in time linear in the reply.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrin {

class ReplyFramer {
  public:
    // Takes bytes of chunk up to and including the one that completes the reply and returns how
    // many it took; the rest belongs to whatever follows the reply.
    size_t Feed(std::string_view chunk);
    bool Complete() const noexcept { return FComplete; }
    void Reset() noexcept { *this = ReplyFramer(); }

  private:
    bool TakeByte(char byte);

    size_t FSize = 0;     // bytes taken for this reply
    char FHead[6] = {};   // its first six bytes
    size_t FMatched = 0;  // length of the longest prefix of LF CR "error" ending here
    bool FErrorLineSeen = false;
    bool FComplete = false;
};

}  // namespace kestrin
