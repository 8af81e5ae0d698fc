#include "query/ReplyFramer.h"

#include <cstring>

namespace kestrin {

namespace {

constexpr std::string_view Marker = "\n\rerror";

bool HeadIsErrorBlank(const char* head) {
    static constexpr char Word[] = "error ";
    for (size_t k = 0; k < 6; ++k) {
        char c = head[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != Word[k]) return false;
    }
    return true;
}

}  // namespace

// Advances the state by one byte; true when this byte completes the reply.
bool ReplyFramer::Step(char byte) {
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
        const size_t end = chunk.find("\n\r");
        if (end != std::string_view::npos) {
            std::memcpy(FHead, chunk.data(), sizeof FHead);
            FSize = end + 2;
            FComplete = true;
            return FSize;
        }
    }
    size_t i = 0;
    while (i < chunk.size() && !FComplete) {
        // Nothing can match or complete before the next LF unless a match is under way, so long
        // runs of text (and the head, which Step must see) are skipped in bulk.
        if (FMatched == 0 && FSize >= sizeof FHead) {
            const void* lf = std::memchr(chunk.data() + i, '\n', chunk.size() - i);
            const size_t next =
                lf ? static_cast<size_t>(static_cast<const char*>(lf) - chunk.data())
                   : chunk.size();
            FSize += next - i;
            i = next;
            if (i == chunk.size()) break;
        }
        FComplete = Step(chunk[i]);
        ++i;
    }
    return i;
}

}  // namespace kestrin
