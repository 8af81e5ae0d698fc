/*
 * Fills the function table with the addresses of the libssh linked into the program and calls
 * ssh_init, both in the constructor of one static object that the first call of either accessor
 * builds.
 */
#include "query/Libssh.h"

namespace kestrin {

namespace {

struct LinkedLibssh {
    LinkedLibssh() {
#define KESTRIN_LIBSSH_TAKE(name) Functions.name = &::name;
        KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_LIBSSH_TAKE)
#undef KESTRIN_LIBSSH_TAKE
        ssh_init();
    }
    LibsshFunctions Functions;
};

const LinkedLibssh& Linked() {
    // The language builds a local static once and makes other threads wait for it, which is what
    // keeps the first call safe from any thread.
    static const LinkedLibssh linked;
    return linked;
}

}  // namespace

const std::string& LibsshMissing() {
    // Nothing has to be loaded here, so there is no reason to report; static because a reference
    // to it is returned.
    static const std::string none;
    // Called only for its effect: the header promises that asking for the reason already runs
    // ssh_init.
    Linked();
    return none;
}

const LibsshFunctions& Libssh() {
    return Linked().Functions;
}

}  // namespace kestrin
