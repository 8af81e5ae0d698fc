// Reading a reply's data line (or an event line) into records.
#pragma once

#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// One record per "|"-separated entry; in each, the blank-separated "key=value" pairs in order,
// the values unescaped ("key" alone: an empty value). An empty line gives no records.
std::vector<TRecord> ParseRecords(std::string_view line);

}  // namespace kestrin
