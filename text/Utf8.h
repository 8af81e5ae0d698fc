// UTF-8 checks and repair, for received replies and for settings files alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin {

// Replaces every ill-formed sequence in bytes by U+FFFD (one per maximal ill-formed subpart,
// as Unicode recommends) and keeps everything else, NUL included, byte for byte.
// Returns true when bytes was well-formed, in which case it is left untouched.
bool RepairUtf8(std::string& bytes);

bool IsWellFormedUtf8(std::string_view bytes);
// Length of the longest well-formed prefix of bytes: where the first ill-formed sequence, or a
// sequence cut off by the end, begins.
size_t WellFormedUtf8Prefix(std::string_view bytes);

}  // namespace kestrin
