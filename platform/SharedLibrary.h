// Libraries loaded while the program runs, for what only some runs need: a library linked to
// the program is loaded, with all it needs in turn, at every start.
#pragma once

#include <cstdint>
#include <string>

namespace kestrin::platform {

// Loads the library by its file name, searched for as the system searches for a program's own
// libraries, for the rest of the process (it is never unloaded). 0 when it cannot be loaded;
// reason then says why (UTF-8).
std::intptr_t LoadSharedLibrary(const std::string& name, std::string& reason);

// The address of the library's function of that name; nullptr when it has none.
void* SharedLibraryFunction(std::intptr_t library, const char* name);

}  // namespace kestrin::platform
