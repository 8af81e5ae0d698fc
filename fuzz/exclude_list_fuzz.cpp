// Parsing the "Exclude" setting from arbitrary text: either a list that protects exactly the
// entries' ids, or a TSettingsError that names the first bad entry; nothing else.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/Int64Oracle.h"
#include "tool/ExcludeList.h"
#include "tool/SettingsError.h"

namespace {

std::string_view Trimmed(std::string_view entry) {
    const size_t first = entry.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
}

struct Expected {
    std::vector<int64_t> ids;
    std::string firstBadEntry;
    bool valid = true;
};

// Entries split at ",", trimmed of blanks and tabs, empty ones skipped; each must be a decimal
// or hexadecimal integer.
Expected ExpectedIds(std::string_view setting) {
    Expected expected;
    size_t start = 0;
    for (;;) {
        const size_t comma = setting.find(',', start);
        const std::string_view entry =
            Trimmed(setting.substr(start, comma == std::string_view::npos ? comma : comma - start));
        int64_t id;
        if (entry.empty()) {
        } else if (kestrin::fuzz::ParseInt64(entry, id, true)) {
            expected.ids.push_back(id);
        } else {
            expected.valid = false;
            expected.firstBadEntry = entry;
            return expected;
        }
        if (comma == std::string_view::npos) return expected;
        start = comma + 1;
    }
}

bool Listed(const std::vector<int64_t>& ids, int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view setting = kestrin::fuzz::AsText(data, size);
    const Expected expected = ExpectedIds(setting);
    try {
        const auto list = kestrin::tool::TExcludeList::Parse(setting);
        FUZZ_CHECK(expected.valid);
        for (const int64_t id : expected.ids) {
            FUZZ_CHECK(list.Contains(id));
            // Neighbours are protected only when listed themselves (wrapping is harmless here).
            const int64_t below = static_cast<int64_t>(static_cast<uint64_t>(id) - 1);
            const int64_t above = static_cast<int64_t>(static_cast<uint64_t>(id) + 1);
            FUZZ_CHECK(list.Contains(below) == Listed(expected.ids, below));
            FUZZ_CHECK(list.Contains(above) == Listed(expected.ids, above));
        }
        if (expected.ids.empty()) FUZZ_CHECK(!list.Contains(0));
    } catch (const kestrin::tool::TSettingsError& error) {
        FUZZ_CHECK(!expected.valid);
        // The entry is shown with its control characters written out.
        const std::string named = "„" + kestrin::VisibleText(expected.firstBadEntry) + "“";
        FUZZ_CHECK(error.Message().find(named) != std::string::npos);
    }
    return 0;
}
