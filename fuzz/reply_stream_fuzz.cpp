// A byte stream from the server, framed into replies, decoded and split into lines. What comes
// out must not depend on how the stream arrives in pieces, and must follow the framing and line
// rules read literally.
//
// Input: a count byte k (mod 17), k chunk-size bytes (0 feeds an empty piece), then the stream.
// What is learned of a reply while it arrives must agree with what the whole reply shows.
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/Utf8Oracle.h"
#include "query/ReplyFramer.h"
#include "query/ReplyLines.h"
#include "query/ReplyScan.h"
#include "text/Utf8.h"

namespace {

using kestrin::fuzz::AsText;

struct Framed {
    std::vector<std::string> replies;
    std::string incomplete;  // bytes after the last complete reply
    bool operator==(const Framed&) const = default;
};

// What a scan learned of a reply piece by piece must be what the whole reply shows.
void CheckScan(const kestrin::ReplyScan& scan, const std::string& reply) {
    const bool wellFormed = kestrin::IsWellFormedUtf8(reply);
    FUZZ_CHECK(scan.WellFormed(reply) == wellFormed);
    if (!wellFormed) return;
    std::vector<std::string_view> lines;
    scan.SplitLines(reply, lines);
    FUZZ_CHECK(lines == kestrin::SplitReplyLines(reply));
}

// Feeds stream to one framer in pieces of the given sizes (cycled), starting a new reply after
// each complete one, as the client does with whatever its socket has buffered; a scan looks at
// each reply as it grows.
Framed FrameInPieces(std::string_view stream, const std::vector<size_t>& sizes) {
    Framed out;
    kestrin::ReplyFramer framer;
    kestrin::ReplyScan scan(0);  // every reply looked at piece by piece, however small
    std::string current;
    size_t next = 0;
    while (!stream.empty()) {
        const size_t size = sizes[next++ % sizes.size()];
        std::string_view piece = stream.substr(0, size);
        stream.remove_prefix(piece.size());
        if (piece.empty()) {
            FUZZ_CHECK(framer.Feed(piece) == 0);
            FUZZ_CHECK(!framer.Complete());
            piece = stream.substr(0, 1);
            stream.remove_prefix(piece.size());
        }
        while (!piece.empty()) {
            const size_t taken = framer.Feed(piece);
            FUZZ_CHECK(taken <= piece.size());
            current.append(piece.substr(0, taken));
            scan.Extend(current);
            piece.remove_prefix(taken);
            if (!framer.Complete()) {
                FUZZ_CHECK(piece.empty());  // an unfinished reply takes everything it is given
                break;
            }
            FUZZ_CHECK(taken > 0);
            CheckScan(scan, current);
            out.replies.push_back(std::move(current));
            current.clear();
            scan.Reset();
            framer.Reset();
        }
    }
    out.incomplete = std::move(current);
    return out;
}

bool StartsWithErrorBlank(std::string_view bytes) {
    if (bytes.size() < 6) return false;
    std::string head(bytes.substr(0, 6));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head == "error ";
}

// The completion rule, tested after every byte exactly as it is worded.
Framed FrameLiterally(std::string_view stream) {
    Framed out;
    size_t start = 0;
    for (;;) {
        const std::string_view rest = stream.substr(start);
        const bool head = StartsWithErrorBlank(rest);
        bool marker = false;
        size_t end = 0;
        for (size_t n = 1; n <= rest.size() && end == 0; ++n) {
            if (n >= 7 && rest.substr(n - 7, 7) == "\n\rerror") marker = true;
            if (n >= 2 && rest.substr(n - 2, 2) == "\n\r" && (head || marker)) end = n;
        }
        if (end == 0) {
            out.incomplete = rest;
            return out;
        }
        out.replies.emplace_back(rest.substr(0, end));
        start += end;
    }
}

// The lines of a decoded reply by the literal rule: drop the final LF CR, read each LF CR pair
// (left to right) as CR LF, then break at CR LF, lone CR or lone LF; no entry after a final
// break.
std::vector<std::string> LinesLiterally(std::string text) {
    text.resize(text.size() - 2);
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == '\n' && text[i + 1] == '\r') {
            text[i] = '\r';
            text[i + 1] = '\n';
            i += 2;
        } else {
            ++i;
        }
    }
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void CheckDecodedReply(const std::string& reply) {
    const std::string text = kestrin::TKestrinTS3::DecodeUtf8(reply);
    FUZZ_CHECK(kestrin::fuzz::WellFormed(text));
    FUZZ_CHECK(kestrin::IsWellFormedUtf8(text));
    FUZZ_CHECK(kestrin::IsWellFormedUtf8(reply) == kestrin::fuzz::WellFormed(reply));
    if (kestrin::fuzz::WellFormed(reply)) FUZZ_CHECK(text == reply);
    FUZZ_CHECK(kestrin::fuzz::AsciiOf(text) == kestrin::fuzz::AsciiOf(reply));
    const auto lines = kestrin::SplitReplyLines(text);
    FUZZ_CHECK(std::vector<std::string>(lines.begin(), lines.end()) == LinesLiterally(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = AsText(data, size);
    const size_t count = kestrin::fuzz::TakeByte(input) % 17;
    std::vector<size_t> sizes;
    for (size_t k = 0; k < count && !input.empty(); ++k)
        sizes.push_back(kestrin::fuzz::TakeByte(input));
    const std::string_view stream = input;

    const Framed whole = FrameInPieces(stream, {stream.size()});
    FUZZ_CHECK(whole == FrameLiterally(stream));
    FUZZ_CHECK(FrameInPieces(stream, {1}) == whole);
    if (!sizes.empty()) FUZZ_CHECK(FrameInPieces(stream, sizes) == whole);

    for (const std::string& reply : whole.replies) CheckDecodedReply(reply);
    return 0;
}
