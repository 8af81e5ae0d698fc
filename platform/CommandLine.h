// The program's command-line arguments as UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace kestrin::platform {

// The arguments after the program name. On Windows they are taken from the UTF-16 command
// line, so that names outside the ANSI code page arrive whole; elsewhere they are argv as given.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace kestrin::platform
