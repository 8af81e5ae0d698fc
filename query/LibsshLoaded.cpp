#include <cstdint>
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
    std::string reason;
    const std::intptr_t library = platform::LoadSharedLibrary(KESTRIN_LIBSSH_SONAME, reason);
    if (library == 0) {
        loaded.Missing = KESTRIN_LIBSSH_SONAME ": " + reason;
        return loaded;
    }
#define KESTRIN_LIBSSH_RESOLVE(name)                                                          \
    loaded.Functions.name =                                                                   \
        reinterpret_cast<decltype(&::name)>(platform::SharedLibraryFunction(library, #name)); \
    if (!loaded.Functions.name) {                                                             \
        loaded.Missing = KESTRIN_LIBSSH_SONAME ": " #name;                                    \
        return loaded;                                                                        \
    }
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_LIBSSH_RESOLVE)
#undef KESTRIN_LIBSSH_RESOLVE
    loaded.Functions.ssh_init();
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
