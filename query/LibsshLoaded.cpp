#include <string>

#include "platform/SharedLibrary.h"
#include "query/Libssh.h"

namespace kestrin {

namespace {

struct LoadedLibssh {
    LibsshFunctions Functions;
    LibraryState State{KESTRIN_LIBSSH_SONAME, "", "", LibsshOldestText};
};

// The library by the name it was built against (its soname), every function of the table, its
// version, and its setup.
LoadedLibssh Load() {
    LoadedLibssh loaded;
    platform::LoadedLibrary library(KESTRIN_LIBSSH_SONAME);
#define KESTRIN_LIBSSH_TAKE(name) library.Take(#name, loaded.Functions.name);
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_LIBSSH_TAKE)
#undef KESTRIN_LIBSSH_TAKE
    loaded.State.Missing = library.Missing();
    if (!loaded.State.Missing.empty()) return loaded;
    loaded.State.Found = LibsshTooOld(loaded.Functions);
    if (loaded.State.Found.empty() && loaded.Functions.ssh_init() != SSH_OK)
        loaded.State.Missing = KESTRIN_LIBSSH_SONAME ": ssh_init";
    return loaded;
}

const LoadedLibssh& Loaded() {
    static const LoadedLibssh loaded = Load();
    return loaded;
}

}  // namespace

const LibraryState& LibsshState() {
    return Loaded().State;
}

const LibsshFunctions& Libssh() {
    return Loaded().Functions;
}

}  // namespace kestrin
