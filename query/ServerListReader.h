// Reading the data line of a "serverlist" reply into parallel arrays.
#pragma once

#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// Records are separated by "|"; an empty line gives none, and so does an empty piece after a
// final "|". Which arrays are filled depends on the short and uid flags.
TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag);

}  // namespace kestrin
