// UTF-8 text taken from files: made valid, and cut by the UTF-16 length the settings allow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin::tool {

// Valid UTF-8 comes back unchanged; each maximal ill-formed subsequence (stray continuation
// byte, truncated sequence, overlong form, surrogate, value above U+10FFFF) becomes U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// The longest prefix of valid UTF-8 text that takes at most maxUnits UTF-16 code units.
// A character outside the BMP takes two units and is dropped whole when only one is left.
std::string CutToUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace kestrin::tool
