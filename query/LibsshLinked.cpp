#include "query/Libssh.h"

namespace kestrin {

namespace {

// The headers' version is checked as the program is built; the check at the start holds the
// library to the same rule as a loaded one.
struct LinkedLibssh {
    LinkedLibssh() {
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
