// The check of a name, key or flag in a command line, shared by the line and the WebQuery
// request made from it.
#pragma once

#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// TCommandError (its message in language, naming command) when word holds anything but ASCII
// letters, digits and "_", or is empty.
void CheckCommandWord(std::string_view command, std::string_view word, TLanguage language);

}  // namespace kestrin
