#include "query/Libssh.h"

#ifdef KESTRIN_LIBSSH_GCRYPT
#include <gcrypt.h>

#include <cstdarg>
#endif

namespace kestrin {

namespace {

#ifdef KESTRIN_LIBSSH_GCRYPT
// libgcrypt writes its notes to standard error of its own accord (on Windows, where disk
// statistics are off, one at the first random bytes): the console is dornick's alone, and
// what fails reaches it through libssh's error text.
void DropGcryptLog(void*, int, const char*, va_list) {}
#endif

// The headers' version is checked as the program is built; the setup holds the library to the
// same rule as a loaded one.
LibraryTable<LibsshFunctions> Link() {
#ifdef KESTRIN_LIBSSH_GCRYPT
    gcry_set_log_handler(&DropGcryptLog, nullptr);
#endif
    LibraryTable<LibsshFunctions> table{{}, {"libssh", "", "", LibsshOldestText}};
    LibsshFunctions& functions = table.Functions;
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_FUNCTION_LINKED)
    SetUpLibssh(table);
    return table;
}

}  // namespace

const LibraryTable<LibsshFunctions>& LibsshTable() {
    return platform::MadeOnce<&Link>();
}

}  // namespace kestrin
