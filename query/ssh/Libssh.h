// libssh's functions as the client calls them: through one table. Where libssh is a shared
// library of the system, it is loaded when the first SSH connection is made, not at the start
// of every program built on the client: with the crypto libraries it needs, it costs each start
// milliseconds, and most connections are raw TCP. A libssh linked in statically (the Windows
// build) fills the table at once. The table's fields carry libssh's own names.
#pragma once

#include <libssh/libssh.h>

#include "query/transport/LibraryState.h"

namespace kestrin {

// The oldest libssh the client works with: its default host key algorithms, which the client
// orders, are those of 0.10.
inline constexpr int LibsshOldest = SSH_VERSION_INT(0, 10, 0);
inline constexpr const char* LibsshOldestText = "0.10.0";
static_assert(LIBSSH_VERSION_INT >= LibsshOldest, "libssh's headers are older than 0.10.0");

// Every libssh function the client calls, once.
#define KESTRIN_LIBSSH_FUNCTIONS(X)    \
    X(ssh_blocking_flush)              \
    X(ssh_channel_free)                \
    X(ssh_channel_is_closed)           \
    X(ssh_channel_is_eof)              \
    X(ssh_channel_new)                 \
    X(ssh_channel_open_session)        \
    X(ssh_channel_poll)                \
    X(ssh_channel_read_nonblocking)    \
    X(ssh_channel_request_shell)       \
    X(ssh_channel_write)               \
    X(ssh_clean_pubkey_hash)           \
    X(ssh_connect)                     \
    X(ssh_disconnect)                  \
    X(ssh_free)                        \
    X(ssh_get_error)                   \
    X(ssh_get_fd)                      \
    X(ssh_get_fingerprint_hash)        \
    X(ssh_get_publickey_hash)          \
    X(ssh_get_server_publickey)        \
    X(ssh_init)                        \
    X(ssh_is_connected)                \
    X(ssh_key_cmp)                     \
    X(ssh_key_free)                    \
    X(ssh_key_type)                    \
    X(ssh_known_hosts_parse_line)      \
    X(ssh_knownhosts_entry_free)       \
    X(ssh_new)                         \
    X(ssh_options_set)                 \
    X(ssh_set_blocking)                \
    X(ssh_string_free_char)            \
    X(ssh_userauth_kbdint)             \
    X(ssh_userauth_kbdint_getnprompts) \
    X(ssh_userauth_kbdint_setanswer)   \
    X(ssh_userauth_list)               \
    X(ssh_userauth_none)               \
    X(ssh_userauth_password)           \
    X(ssh_version)

struct LibsshFunctions {
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_FUNCTION_FIELD)

    template <class Visit>
    void EachByName(Visit&& visit) {
        KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_FUNCTION_BY_NAME)
    }
};

// The table, filled from the library loaded or linked in (LibsshLoaded.cpp, LibsshLinked.cpp)
// and set up, at the first call; safe from any thread.
const LibraryTable<LibsshFunctions>& LibsshTable();

// Whether libssh can be had. The first call loads it, checks its version and calls ssh_init.
inline const LibraryState& LibsshState() {
    return LibsshTable().State;
}

// The functions. Called only once LibsshState() finds it usable.
inline const LibsshFunctions& Libssh() {
    return LibsshTable().Functions;
}

// The filled table held to the oldest version and set up (ssh_init), what fails noted in its
// state: a linked libssh is held to the same rule as a loaded one.
inline LibraryTable<LibsshFunctions> SetUpLibssh(LibraryTable<LibsshFunctions> table) {
    const LibsshFunctions& functions = table.Functions;
    if (!table.State.Missing.empty()) return table;
    if (!functions.ssh_version(LibsshOldest)) {
        const char* found = functions.ssh_version(0);
        table.State.Found = found ? found : "?";
    } else if (functions.ssh_init() != SSH_OK) {
        table.State.Missing = table.State.Name + ": ssh_init";
    }
    return table;
}

}  // namespace kestrin
