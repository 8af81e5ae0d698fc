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

// The headers' version is checked as the program is built; the check at the start holds the
// library to the same rule as a loaded one.
struct LinkedLibssh {
    LinkedLibssh() {
#ifdef KESTRIN_LIBSSH_GCRYPT
        gcry_set_log_handler(&DropGcryptLog, nullptr);
#endif
#define KESTRIN_LIBSSH_TAKE(name) Functions.name = &::name;
        KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_LIBSSH_TAKE)
#undef KESTRIN_LIBSSH_TAKE
        State.Found = LibsshTooOld(Functions);
        if (State.Found.empty() && ssh_init() != SSH_OK) State.Missing = "libssh: ssh_init";
    }
    LibsshFunctions Functions;
    LibraryState State{"libssh", "", "", LibsshOldestText};
};

const LinkedLibssh& Linked() {
    static const LinkedLibssh linked;
    return linked;
}

}  // namespace

const LibraryState& LibsshState() {
    return Linked().State;
}

const LibsshFunctions& Libssh() {
    return Linked().Functions;
}

}  // namespace kestrin
