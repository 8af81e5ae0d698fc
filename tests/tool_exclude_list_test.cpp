/*
 * Checks how TExcludeList::Parse turns a comma-separated setting into 64-bit ids. One table pairs
 * accepted settings with ids that Contains must report as present or absent. The other pairs
 * settings that Parse must reject with the entry its TSettingsError has to quote.
 */
#include "tool/ExcludeList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tool/SettingsError.h"

namespace kestrin::tool {
namespace {

struct ExcludeCase {
    const char* setting;
    std::vector<int64_t> excluded;
    // Near misses that a wrong reading would let in: "1,7" must not give 17 or 71, and 4294967297,
    // which is 2^32 + 1, would become 1 if cut to 32 bits. Only the ids listed here are probed for
    // absence.
    std::vector<int64_t> notExcluded;
};

class ExcludeListParse : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(ExcludeListParse, ProtectsExactlyTheListedIds) {
    const ExcludeCase& c = GetParam();
    const TExcludeList list = TExcludeList::Parse(c.setting);
    for (const int64_t id : c.excluded) EXPECT_TRUE(list.Contains(id)) << "id " << id;
    for (const int64_t id : c.notExcluded) EXPECT_FALSE(list.Contains(id)) << "id " << id;
}

// Blank entries are skipped and do not count as 0, so "1,,7" gives just 1 and 7.
// -$8000000000000000 is accepted because the magnitude 2^63 fits only with a minus sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExcludeListParse,
    ::testing::Values(
        ExcludeCase{"", {}, {0, 1, -1}}, ExcludeCase{"1,7", {1, 7}, {0, 17, 71}},
        ExcludeCase{"1, 5", {1, 5}, {15}}, ExcludeCase{" \t9\t ", {9}, {}},
        ExcludeCase{"05", {5}, {0, 50}}, ExcludeCase{"1,,7", {1, 7}, {0}},
        ExcludeCase{",1,", {1}, {0}}, ExcludeCase{" , ,", {}, {0}},
        ExcludeCase{"-3,+4", {-3, 4}, {3, -4}}, ExcludeCase{"4294967297", {4294967297}, {1}},
        ExcludeCase{"$5,0x10,+0X11,-$3", {5, 16, 17, -3}, {3, 10, 11}},
        // A magnitude with its sign, never a pattern: -$FFFFFFFF is not 1.
        ExcludeCase{"-$FFFFFFFF,-0x1", {-4294967295, -1}, {1, 4294967295}},
        ExcludeCase{"$7FFFFFFFFFFFFFFF,-$8000000000000000", {INT64_MAX, INT64_MIN}, {-1, 0}},
        ExcludeCase{"9223372036854775807,-9223372036854775808", {INT64_MAX, INT64_MIN}, {}}));

// A bad entry must stop the run instead of silently protecting nothing.
TEST(ExcludeListParse, RejectsEntriesThatAreNotIntegersNamingThem) {
    struct BadCase {
        const char* setting;
        // The entry as the message quotes it, without surrounding blanks: "1, 5x, 7" must name
        // „5x“.
        const char* entry;
    };
    const BadCase cases[] = {
        {"1;5", "„1;5“"},
        {"abc", "„abc“"},
        {"1, 5x, 7", "„5x“"},
        {"1 5", "„1 5“"},
        {"1.0", "„1.0“"},
        {"0x", "„0x“"},
        {"+", "„+“"},
        {"-", "„-“"},
        {"+-5", "„+-5“"},
        {"9223372036854775808", "„9223372036854775808“"},
        {"٣", "„٣“"},
        {"$-5", "„$-5“"},
        {"0x5G", "„0x5G“"},
        {"-9223372036854775809", "„-9223372036854775809“"},
        // Just past the 64-bit range in hexadecimal, where a pattern would wrap to -1 or 1.
        {"$8000000000000000", "„$8000000000000000“"},
        {"-$8000000000000001", "„-$8000000000000001“"},
        {"$FFFFFFFFFFFFFFFF", "„$FFFFFFFFFFFFFFFF“"},
        {"-0xFFFFFFFFFFFFFFFF", "„-0xFFFFFFFFFFFFFFFF“"},
    };
    for (const BadCase& c : cases) {
        try {
            TExcludeList::Parse(c.setting);
            // Reached only when Parse returns normally; the failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted «" << c.setting << "»";
        } catch (const TSettingsError& e) {
            EXPECT_STREQ(e.ClassName(), "TSettingsError");
            // A substring search leaves the rest of the wording free.
            EXPECT_NE(e.Message().find(c.entry), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
}  // namespace kestrin::tool
