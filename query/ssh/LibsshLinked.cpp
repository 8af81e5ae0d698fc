#include "query/ssh/Libssh.h"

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

LibsshFunctions Linked() {
#ifdef KESTRIN_LIBSSH_GCRYPT
    gcry_set_log_handler(&DropGcryptLog, nullptr);
#endif
    LibsshFunctions functions;
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_FUNCTION_LINKED)
    return functions;
}

}  // namespace

// The headers' version is checked as the program is built; the setup holds the library to the
// same rule as a loaded one.
const LibraryTable<LibsshFunctions>& LibsshTable() {
    static const auto table = SetUpLibssh({Linked(), {"libssh", "", "", LibsshOldestText}});
    return table;
}

}  // namespace kestrin
