// The check of a name, key or flag in a command line, shared by the line and the WebQuery
// request made from it, and the line itself as the library makes it.
#pragma once

#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// Throws the failure NotAWord, naming command, when word holds anything but ASCII letters,
// digits and "_", or is empty.
void CheckCommandWord(std::string_view command, std::string_view word);

// The same, raising TCommandError in language (for the WebQuery request).
void CheckCommandWord(std::string_view command, std::string_view word, TLanguage language);

struct CommandLine {
    // The command's line without its line end; the failure NotAWord when a name, key or flag
    // cannot stand in it.
    static std::string Of(const TCommand& command);
};

}  // namespace kestrin
