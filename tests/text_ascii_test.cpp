// Case and blanks in protocol words, host names and settings: only ASCII letters have a case,
// only blanks and tabs are trimmed, and every other byte (UTF-8 ones above all) stays as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/Ascii.h"

using namespace kestrin;

namespace {

struct LowerCase {
    std::string_view Given;
    std::string_view Expected;
};

TEST(Ascii, OnlyAsciiCapitalsAreMadeSmall) {
    const LowerCase cases[] = {
        {"", ""},
        {"HTTPS", "https"},
        {"Ssh", "ssh"},
        {"az@[`{AZ09", "az@[`{az09"},
        // Bytes of UTF-8 sequences and Latin-1 capitals stay, whatever the locale says.
        {"\xC3\x84RGER", "\xC3\x84rger"},
        {"\xC4\xB0STANBUL", "\xC4\xB0stanbul"},
        {"\xC0\xDE\xFF", "\xC0\xDE\xFF"},
        {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(AsciiLowerCase(c.Given), c.Expected) << c.Given;
}

TEST(Ascii, OnlyAsciiLettersAndDigitsAreLettersOrDigits) {
    std::string taken;
    for (int c = 0; c < 256; ++c) {
        if (IsAsciiLetterOrDigit(static_cast<char>(c))) taken += static_cast<char>(c);
    }
    EXPECT_EQ(taken, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

struct EqualCase {
    std::string_view A;
    std::string_view B;
    bool Equal;
};

TEST(Ascii, NamesEqualIgnoringTheCaseOfAsciiLettersAlone) {
    const EqualCase cases[] = {
        {"", "", true},
        {"Raw", "raw", true},
        {"TimeToLive", "TIMETOLIVE", true},
        {"raw", "raw ", false},
        {"raw", "ra", false},
        // '@' and '`' sit next to the capitals and the small letters: no case of their own.
        {"@", "`", false},
        {"[", "{", false},
        {"\xC3\x84", "\xC3\xA4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.A, c.B), c.Equal) << c.A << " / " << c.B;
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.B, c.A), c.Equal) << c.B << " / " << c.A;
    }
}

struct TrimCase {
    std::string_view Given;
    std::string_view Expected;
};

TEST(Ascii, OnlyBlanksAndTabsAreTrimmedAndOnlyAtTheEnds) {
    const TrimCase cases[] = {
        {"", ""},
        {" \t ", ""},
        {"  name = value\t", "name = value"},
        {"\tx", "x"},
        // Line ends, form feeds and no-break spaces are the value's own.
        {"\rx\n", "\rx\n"},
        {"\fx\v", "\fx\v"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.Given), c.Expected) << c.Given;
}

}  // namespace
