// Decoding received bytes and splitting a complete reply into lines.
#include <gtest/gtest.h>

#include <kestrin/KestrinTS3.h>
#include "query/core/ReplyLines.h"
#include "query/core/ReplyScan.h"
#include "text/Utf8.h"

using kestrin::SplitReplyLines;
using kestrin::TKestrinTS3;

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(DecodeUtf8, KeepsWellFormedTextAndReplacesEachIllFormedPart) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xC3\xA4", "ä"},
        {"\xE2\x82\xAC", "€"},
        {"\xF0\x9F\x98\x80\x0A\x0D", "😀\n\r"},  // four-byte sequences come out whole
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a\xC3", "a" + FFFD},
        {"\xE2\x82", FFFD},               // a cut-off sequence is one replacement
        {"\xE2\x0A\x0D", FFFD + "\n\r"},  // and never swallows the line end after it
        {"\x80\x41", FFFD + "A"},
        {"\xC0\x80", FFFD + FFFD},                        // overlong
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // surrogate
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
        {"\xFF\xFF\xFF", FFFD + FFFD + FFFD},
        {"\xF0\x9F\x98", FFFD},
        {"ok \xE2\x82\xAC ok\xFE", "ok € ok" + FFFD},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(TKestrinTS3::DecodeUtf8(bytes), text);
}

TEST(SplitReplyLines, FollowsTheLineEndRules) {
    using Lines = std::vector<std::string>;
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"error id=0 msg=ok\n\r", {"error id=0 msg=ok"}},
        {"a=1 b=2\n\rerror id=0 msg=ok\n\r", {"a=1 b=2", "error id=0 msg=ok"}},
        {"x\n\ry\n\rerror id=0 msg=ok\n\r", {"x", "y", "error id=0 msg=ok"}},
        {"a\n\r\n\rerror id=0\n\r", {"a", "", "error id=0"}},
        {"a\r\nb\n\r", {"a", "b"}},
        {"a\rb\nc\n\r", {"a", "b", "c"}},
        // LF CR pairs become CR LF from the left, so CR LF CR LF reads as CR, CR LF, LF.
        {"a\r\n\r\nb\n\r", {"a", "", "", "b"}},
        {"a\r\n\rb\n\r", {"a", "", "b"}},
        {std::string("a\0b\n\rerror id=5\n\r", 17), {std::string("a\0b", 3), "error id=5"}},
        {"\n\r", {}},
        {"\n\r\n\r", {""}},
    };
    for (const auto& [reply, lines] : cases) {
        const auto views = SplitReplyLines(reply);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), lines);
    }
}

// What a reply is, learned piece by piece as it arrives, must be what the whole reply shows,
// wherever the pieces cut it: inside a multi-byte sequence, between LF and CR, anywhere.
TEST(ReplyScan, AgreesWithTheWholeReplyWhereverItIsCut) {
    const std::string manyBreaks = std::string(kestrin::ReplyScan::MaxBreaks + 5, '\r') + "\n\r";
    const std::vector<std::string> replies = {
        "error id=0 msg=ok\n\r",
        "virtualserver_name=Caf\xC3\xA9 \xE2\x82\xAC\n\rerror id=0 msg=ok\n\r",
        "a\r\nb\rc\n\r\n\rerror id=0\n\r",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n\rerror id=0\n\r",
        "ok\xE2\x82\n\rerror id=0\n\r",                 // a sequence cut off by a line end
        "\xFFlong ill-formed start\n\rerror id=0\n\r",  // found early, not looked at again
        "\xED\xA0\x80\n\rerror id=0\n\r",               // a surrogate
        "ends in the middle \xF0\x9F",
        manyBreaks,
    };
    // Small replies are looked at once complete; big ones from a size on, piece by piece.
    const std::string big(kestrin::ReplyScan::BigReply - 2, 'x');
    std::vector<std::string> all = replies;
    for (const std::string& reply : replies) all.push_back(big + reply);
    for (const std::string& reply : all) {
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, reply.size()}) {
            kestrin::ReplyScan scan;
            for (size_t end = 0; end < reply.size();) {
                end = std::min(reply.size(), end + piece);
                scan.Extend(std::string_view(reply).substr(0, end));
            }
            const size_t shown = reply.size() > big.size() ? big.size() : 0;
            SCOPED_TRACE(testing::Message() << "piece " << piece << ", " << reply.size()
                                            << " bytes: " << reply.substr(shown, 40));
            const bool wellFormed = kestrin::IsWellFormedUtf8(reply);
            EXPECT_EQ(scan.WellFormed(reply), wellFormed);
            if (!wellFormed) continue;
            std::vector<std::string_view> lines;
            scan.SplitLines(reply, lines);
            EXPECT_EQ(lines, SplitReplyLines(reply));
        }
    }
}

}  // namespace
