// The rule for how a run ends its session, checked by every end-to-end table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin::tool::e2e {

// A run that gets through ends its session with "quit", whose reply must be the server's last;
// one that fails drops the connection (a failure of "quit" itself lists it). Checks the rule and
// gives the commands before the closing "quit", as the tables list a run's own commands.
inline std::vector<std::string> CommandsBeforeQuit(std::vector<std::string> commands,
                                                   int exitStatus) {
    if (exitStatus != 0 || commands.empty()) return commands;
    EXPECT_EQ(commands.back(), "quit") << "a run that got through did not end its session";
    if (commands.back() == "quit") commands.pop_back();
    return commands;
}

}  // namespace kestrin::tool::e2e
