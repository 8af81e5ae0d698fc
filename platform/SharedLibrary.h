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

// A library loaded for a table of its functions, each taken into its field by its name. The
// first failure is kept as the reason the library cannot be had ("<name>: <the system's
// reason>", or "<name>: <function>" for one it lacks); after it nothing more is taken.
class LoadedLibrary {
  public:
    explicit LoadedLibrary(const std::string& name) : FName(name) {
        std::string reason;
        FLibrary = LoadSharedLibrary(name, reason);
        if (FLibrary == 0) FMissing = name + ": " + reason;
    }

    template <class Function>
    void Take(const char* function, Function*& field) {
        if (!FMissing.empty()) return;
        field = reinterpret_cast<Function*>(SharedLibraryFunction(FLibrary, function));
        if (!field) FMissing = FName + ": " + function;
    }

    // Empty while the library and every function taken are there.
    const std::string& Missing() const noexcept { return FMissing; }

  private:
    std::string FName;
    std::intptr_t FLibrary = 0;
    std::string FMissing;
};

}  // namespace kestrin::platform
