// UTF-8 text of settings values, cut by the UTF-16 length the settings allow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin::tool {

// The longest prefix of valid UTF-8 text that takes at most maxUnits UTF-16 code units.
// A character outside the BMP takes two units and is dropped whole when only one is left.
std::string CutToUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace kestrin::tool
