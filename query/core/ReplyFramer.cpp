#include "query/core/ReplyFramer.h"

#include <cstring>

#include "query/core/LineEnd.h"
#include "text/Ascii.h"

namespace kestrin {

namespace {

constexpr std::string_view Marker = "\n\rerror";

// A reply that begins with "error " (letters in any case) is complete at its first line end.
bool HeadIsErrorBlank(const char* head) {
    return EqualsIgnoringAsciiCase(std::string_view(head, 6), "error ");
}

}  // namespace

// Advances the state by one byte; true when this byte completes the reply.
bool ReplyFramer::TakeByte(char byte) {
    if (FSize < sizeof FHead) FHead[FSize] = byte;
    ++FSize;
    if (byte == Marker[FMatched]) {
        ++FMatched;
    } else {
        FMatched = byte == '\n' ? 1 : 0;  // LF occurs in the marker only at its start
    }
    if (FMatched == Marker.size()) {
        FErrorLineSeen = true;
        FMatched = 0;
    }
    // A match of exactly LF CR means the bytes so far end with LF CR.
    return FMatched == 2 && (FErrorLineSeen || (FSize >= 6 && HeadIsErrorBlank(FHead)));
}

size_t ReplyFramer::Feed(std::string_view chunk) {
    // The usual reply, a lone error line that arrives in one piece, ends at the first LF CR:
    // one search finds it.
    if (FSize == 0 && chunk.size() >= sizeof FHead && HeadIsErrorBlank(chunk.data())) {
        const size_t end = chunk.find(LineEnd);
        if (end != std::string_view::npos) {
            std::memcpy(FHead, chunk.data(), sizeof FHead);
            FSize = end + LineEnd.size();
            FComplete = true;
            return FSize;
        }
    }
    size_t i = 0;
    while (i < chunk.size() && !FComplete) {
        // Nothing can match or complete before the next LF unless a match is under way, so long
        // runs of text (and the head, which TakeByte must see) are skipped in bulk.
        if (FMatched == 0 && FSize >= sizeof FHead) {
            const void* lf = std::memchr(chunk.data() + i, '\n', chunk.size() - i);
            const size_t next =
                lf ? static_cast<size_t>(static_cast<const char*>(lf) - chunk.data())
                   : chunk.size();
            FSize += next - i;
            i = next;
            if (i == chunk.size()) break;
        }
        FComplete = TakeByte(chunk[i]);
        ++i;
    }
    return i;
}

}  // namespace kestrin
