// Who besides the owner may read a file: a file holding a password should be readable by the
// account that runs dornick (and its group, as the package sets it up) alone.
#pragma once

#include <string>

namespace kestrin::platform {

// Whether the file may be read by accounts at large: on POSIX its mode grants read to
// "others" (its group does not count, since the package gives the settings to the group of the
// account that runs dornick); on Windows its access list grants read to Everyone, Users or
// Authenticated Users. False when it cannot be told (the file is missing, say).
bool ReadableByOthers(const std::string& utf8Path);

}  // namespace kestrin::platform
