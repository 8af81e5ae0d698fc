// The check of a name, key or flag in a command line, shared by the line and the WebQuery
// request; the parts of a command, which the request is made from; and the line itself as the
// library makes it.
#pragma once

#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// Throws the failure NotAWord, naming command, when word holds anything but ASCII letters,
// digits and "_", or is empty.
void CheckCommandWord(std::string_view command, std::string_view word);

struct CommandLine {
    // The command's line without its line end; the failure NotAWord when a name, key or flag
    // cannot stand in it.
    static std::string Of(const TCommand& command);
};

struct CommandParts {
    // param(key, value, startsGroup) for each parameter in order, then flag(name) for each
    // flag, without its "-".
    template <typename Param, typename Flag>
    static void Visit(const TCommand& command, Param&& param, Flag&& flag) {
        for (const TCommand::Part& part : command.FParts)
            param(part.Key, part.Value, part.StartsGroup);
        for (const std::string& name : command.FFlags) flag(name);
    }
};

}  // namespace kestrin
