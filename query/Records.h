// A reply's data line (or an event line's rest) split into its records.
#pragma once

#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// The "|"-separated entries of line, one rule for every reader: an empty line has none, an
// empty piece after a final "|" is none, an empty piece anywhere else is an empty entry.
std::vector<std::string_view> SplitRecords(std::string_view line);
// The same entries, each handed to take in turn.
template <typename Take>
void ForEachRecord(std::string_view line, Take&& take) {
    size_t start = 0;
    while (start < line.size()) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            take(line.substr(start));
            return;
        }
        take(line.substr(start, bar - start));
        start = bar + 1;
    }
}

// One record per entry; in each, the blank-separated "key=value" pairs in order, the values
// unescaped ("key" alone: an empty value).
std::vector<TRecord> ParseRecords(std::string_view line);

}  // namespace kestrin
