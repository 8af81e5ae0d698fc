// Where the running program lives: its settings file and traffic log stand beside it.
#pragma once

#include <string>

namespace kestrin::platform {

// The directory of the running executable as the operating system reports it for this process
// (not the working directory), in UTF-8, ending with its path separator. A symbolic link to
// the executable is followed to the real file. Empty if unknown.
std::string ExecutableDirectory();

}  // namespace kestrin::platform
