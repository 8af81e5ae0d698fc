#include "platform/SharedLibrary.h"
#include "query/Libssh.h"

namespace kestrin {

namespace {

// The library by the name it was built against (its soname).
LibraryTable<LibsshFunctions> Load() {
    LibraryTable<LibsshFunctions> table{{}, {KESTRIN_LIBSSH_SONAME, "", "", LibsshOldestText}};
    LibsshFunctions& functions = table.Functions;
    platform::LoadedLibrary library(KESTRIN_LIBSSH_SONAME);
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_FUNCTION_LOADED)
    table.State.Missing = library.Missing();
    SetUpLibssh(table);
    return table;
}

}  // namespace

const LibraryTable<LibsshFunctions>& LibsshTable() {
    return platform::MadeOnce<&Load>();
}

}  // namespace kestrin
