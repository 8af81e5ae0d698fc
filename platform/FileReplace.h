// Writing a file that others read at any moment (a monitor's textfile collector): they see the
// old contents or the new, never a part.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::platform {

// Writes bytes to a new file in the folder of utf8Path, then renames it over utf8Path, which
// may exist (on Windows too). On failure the temporary file is removed, utf8Path is as it was,
// and error holds the system's reason (UTF-8).
bool ReplaceFileContents(const std::string& utf8Path, std::string_view bytes, std::string& error);

}  // namespace kestrin::platform
