// Escaping, unescaping and the key lookups in reply lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <kestrin/KestrinTS3.h>
#include "query/core/TextCodec.h"

using kestrin::TKestrinTS3;

namespace {

// Each pair is checked in both directions, so it must be reversible. Text that only unescapes one
// way, such as a lone backslash, belongs in the Unescape test below.
struct EscapeCase {
    std::string value;
    std::string escaped;
};

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EscapesAndRoundTrips) {
    const auto& c = GetParam();
    EXPECT_EQ(TKestrinTS3::Escape(c.value), c.escaped);
    EXPECT_EQ(TKestrinTS3::Unescape(c.escaped), c.value);
}

// Only listed characters change: "=" and multi-byte UTF-8 pass through as they are. Text that
// already looks like an escape must survive too: backslash + s becomes two backslashes + s and
// comes back as itself, not as a blank. The NUL case gives its length of 3, because a std::string
// built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeTest,
    testing::Values(EscapeCase{"", ""}, EscapeCase{"a b/c\\d", "a\\sb\\/c\\\\d"},
                    EscapeCase{"a|b c", "a\\pb\\sc"}, EscapeCase{"\\", "\\\\"},
                    EscapeCase{"=", "="}, EscapeCase{"ä", "ä"}, EscapeCase{"\r\n", "\\r\\n"},
                    EscapeCase{"\a\b\f\t\v", "\\a\\b\\f\\t\\v"}, EscapeCase{"\\s", "\\\\s"},
                    EscapeCase{std::string("x\0y", 3), std::string("x\0y", 3)},
                    EscapeCase{"Grüße 😀|", "Grüße\\s😀\\p"}));

TEST(Unescape, LeavesWhatIsNoEscape) {
    // Pairs are consumed from left to right. Of three backslashes the first two become one and the
    // third, with nothing after it, stays, which leaves two. Two backslashes and an s therefore
    // give backslash + s, not a blank. Unknown letters keep their backslash, and case counts: \S
    // is not \s.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"\\", "\\"},
        {"a\\sb", "a b"},
        {"\\s\\s", "  "},
        {"\\\\\\\\", "\\\\"},
        {"\\\\\\", "\\\\"},
        {"abc\\", "abc\\"},
        {"\\x", "\\x"},
        {"\\S", "\\S"},
        {"\\q\\n", "\\q\n"},
        {"\\\\s", "\\s"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TKestrinTS3::Unescape(text), expected) << text;
}

TEST(FormatParam, BuildsBlankKeyEqualsEscapedValue) {
    EXPECT_EQ(TKestrinTS3::FormatParam("client_nickname", "Mr X"), " client_nickname=Mr\\sX");
    // An empty value still writes the key and its equals sign.
    EXPECT_EQ(TKestrinTS3::FormatParam("msg", ""), " msg=");
    EXPECT_EQ(TKestrinTS3::FormatParam("k y", "v"), " k y=v");  // keys go out unchanged
}

struct LookupCase {
    std::string key;
    std::string line;
    std::string text;
    // The value as a number, or a marker: -1 when the key is missing, -3 when the value is no
    // int64 and ends the line, 0 when it is none and anything follows it, even a single blank. So
    // "id=abc" would give -3, but "id=abc " gives 0.
    int64_t number;
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsValueOrMarker) {
    const auto& c = GetParam();
    // The text is empty both for a missing key and for an empty value; only the number tells them
    // apart, as "x=1" gives -1 and "k=" gives -3 for the key k.
    EXPECT_EQ(TKestrinTS3::GetValue(c.key, c.line), c.text);
    EXPECT_EQ(TKestrinTS3::GetInt64Value(c.key, c.line), c.number);
}

// A key matches whole and by case, needs its "=", and its first occurrence wins. The value runs to
// the next blank, so "|" and further "=" belong to it: "a=x|a=y b=z" gives "x|a=y". One past
// either end of the int64 range is not tried, but both ends themselves must parse.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupTest,
    testing::Values(
        LookupCase{"msg", "error id=0 msg=ok", "ok", -3},
        LookupCase{"msg", "error id=12 msg=two\\swords", "two words", -3},
        LookupCase{"id", "id=5 name=x", "5", 5}, LookupCase{"id", "error failed_permid=4", "", -1},
        LookupCase{"id", "idx=1 xid=2", "", -1}, LookupCase{"Msg", "error msg=ok", "", -1},
        LookupCase{"a", "a=1 a=2", "1", 1}, LookupCase{"a", "a=x|a=y b=z", "x|a=y", 0},
        LookupCase{"a", "a=b=c", "b=c", -3}, LookupCase{"k", "k=", "", -3},
        LookupCase{"k", "x=1", "", -1}, LookupCase{"k", "k", "", -1},
        LookupCase{"failed_permid", "error id=2 msg=x failed_permid=abc", "abc", -3},
        LookupCase{"id", "error id=abc msg=x", "abc", 0},
        LookupCase{"id", "error id= msg=x", "", 0}, LookupCase{"id", "error id=", "", -3},
        LookupCase{"id", "id=-7 x=1", "-7", -7}, LookupCase{"id", "id=+7", "+7", 7},
        LookupCase{"id", "id=+-7", "+-7", -3},
        LookupCase{"id", "id=99999999999999999999", "99999999999999999999", -3},
        LookupCase{"id", "id=999999999999999999", "999999999999999999", 999999999999999999},
        LookupCase{"id", "id=1000000000000000000", "1000000000000000000", 1000000000000000000},
        LookupCase{"id", "id=007 x=1", "007", 7}, LookupCase{"id", "id=12a", "12a", -3},
        LookupCase{"id", "id=9223372036854775807", "9223372036854775807", INT64_MAX},
        LookupCase{"id", "id=-9223372036854775808", "-9223372036854775808", INT64_MIN},
        LookupCase{"id", "id=0x10", "0x10", -3}, LookupCase{"n", "n=1\\s2", "1 2", -3},
        LookupCase{"id", "id=7 ", "7", 7}, LookupCase{"id", "id=abc ", "abc", 0},
        LookupCase{"", "=x y", "x", 0}));

// The lookup of many keys in one pass, which tries the key after the last one found first, finds
// for each key what the lookup of that key alone finds, in whatever order the keys are listed.
TEST(FindRawValues, AgreesWithTheLookupOfEachKeyInAnyOrder) {
    // Repeated keys, such as id in "id=5 name=x id=6", show whether a search that starts after the
    // last key found still returns the first occurrence.
    const std::vector<std::string> lines = {
        "error id=0 msg=ok",
        "error id=12 msg=two\\swords failed_permid=4",
        "id=5 name=x id=6",
        "a=1 a=2 msg=m id",
        "msg= id=x k n=1\\s2 ",
        "=x y a=b=c",
        "",
        "virtualserver_id=1 virtualserver_port=9987 id=2 msg=3"};
    std::array<std::string_view, 6> keys{"id", "msg", "failed_permid", "a", "n", ""};
    // next_permutation stops after the last order in sorting sequence, so only a sorted start
    // visits all 720 orders of the six keys.
    std::sort(keys.begin(), keys.end());
    do {
        for (const std::string& line : lines) {
            const auto values = kestrin::codec::FindRawValues(line, keys);
            // Results are matched by position: values[k] answers keys[k] in the current order.
            for (size_t k = 0; k < keys.size(); ++k) {
                SCOPED_TRACE(line + " / key " + std::string(keys[k]));
                const auto alone = kestrin::codec::FindRawValue(keys[k], line);
                EXPECT_EQ(values[k].Found, alone.Found);
                EXPECT_EQ(values[k].Text, alone.Text);
                EXPECT_EQ(values[k].FollowedByText, alone.FollowedByText);
            }
        }
    } while (std::next_permutation(keys.begin(), keys.end()));
}

}  // namespace
