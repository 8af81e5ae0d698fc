/*
 * Loads libssh by its soname at the first call and shares that one table afterwards.
 */
#include "query/ssh/Libssh.h"

namespace kestrin {

const LibraryTable<LibsshFunctions>& LibsshTable() {
    static const auto table =
        SetUpLibssh(LoadedTable<LibsshFunctions>(KESTRIN_LIBSSH_SONAME, LibsshOldestText));
    return table;
}

}  // namespace kestrin
