#include "tool/IniText.h"
#include "tool/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin::tool {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string expected;
};

// Settings files that are no UTF-8, where there is no ANSI code page to read them in.
class InvalidSettingsText : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidSettingsText, ReplacesEachIllFormedSubsequenceOnce) {
    EXPECT_EQ(IniTextToUtf8(GetParam().bytes), GetParam().expected);
}

const std::string R = "\uFFFD";

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidSettingsText,
    ::testing::Values(Utf8Case{"ValidKept", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\x7F",
                               "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\x7F"},
                      Utf8Case{"Latin1Byte",
                               "Gr\xFC\xDF"
                               "e",
                               "Gr" + R + R + "e"},
                      Utf8Case{"StrayContinuation",
                               "a\x80"
                               "b",
                               "a" + R + "b"},
                      Utf8Case{"OverlongTwoByte", "\xC0\xAF", R + R},
                      Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", R + R + R},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", R + R + R},
                      Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", R + R + R + R},
                      Utf8Case{"LeadF5", "\xF5\x80", R + R},
                      Utf8Case{"TruncatedAtEnd", "a\xE2\x82", "a" + R},
                      Utf8Case{"TruncatedBeforeAscii",
                               "\xF0\x9F\x98"
                               "x",
                               R + "x"},
                      Utf8Case{"TruncatedBeforeLead", "\xE2\x82\xC3\xA4", R + "\xC3\xA4"},
                      Utf8Case{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// Around the limit of four units: a character that needs two (a surrogate pair) goes whole or
// not at all, also when its bytes are cut off by the end of the text.
TEST(CutToUtf16Units, KeepsWholeCharactersWithinTheLimit) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"abc", "abc"},
        {"abcd", "abcd"},
        {"abcde", "abcd"},
        {"ab\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80"},
        {"abc\xF0\x9F\x98\x80", "abc"},
        {"ab\xF0", "ab\xF0"},
        {"abc\xF0", "abc"},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
    };
    for (const auto& c : cases) EXPECT_EQ(CutToUtf16Units(c.text, 4), c.expected) << c.text;
}

}  // namespace
}  // namespace kestrin::tool
