// A reply's data line (or an event line's rest) split into its records.
#pragma once

#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// The "|"-separated entries of line, one rule for every reader: an empty line has none, an
// empty piece after a final "|" is none, an empty piece anywhere else is an empty entry.
std::vector<std::string_view> SplitRecords(std::string_view line);

// One record per entry; in each, the blank-separated "key=value" pairs in order, the values
// unescaped ("key" alone: an empty value).
std::vector<TRecord> ParseRecords(std::string_view line);

}  // namespace kestrin
