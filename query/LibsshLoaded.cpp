#include <string>

#include "platform/SharedLibrary.h"
#include "query/Libssh.h"

namespace kestrin {

namespace {

struct LoadedLibssh {
    LibsshFunctions Functions;
    std::string Missing;
};

// The library by the name it was built against (its soname), and every function of the table.
LoadedLibssh Load() {
    LoadedLibssh loaded;
    platform::LoadedLibrary library(KESTRIN_LIBSSH_SONAME);
#define KESTRIN_LIBSSH_TAKE(name) library.Take(#name, loaded.Functions.name);
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_LIBSSH_TAKE)
#undef KESTRIN_LIBSSH_TAKE
    loaded.Missing = library.Missing();
    if (loaded.Missing.empty()) loaded.Functions.ssh_init();
    return loaded;
}

const LoadedLibssh& Loaded() {
    static const LoadedLibssh loaded = Load();
    return loaded;
}

}  // namespace

const std::string& LibsshMissing() {
    return Loaded().Missing;
}

const LibsshFunctions& Libssh() {
    return Loaded().Functions;
}

}  // namespace kestrin
