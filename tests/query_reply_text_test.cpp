// Decoding received bytes and splitting a complete reply into lines.
#include <gtest/gtest.h>

#include <kestrin/KestrinTS3.h>
#include "query/ReplyLines.h"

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

}  // namespace
