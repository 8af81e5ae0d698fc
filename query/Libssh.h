// libssh's functions as the client calls them: through one table. Where libssh is a shared
// library of the system, it is loaded when the first SSH connection is made, not at the start
// of every program built on the client: with the crypto libraries it needs, it costs each start
// milliseconds, and most connections are raw TCP. A libssh linked in statically (the Windows
// build) fills the table at once. The table's fields carry libssh's own names.
#pragma once

#include <libssh/libssh.h>

#include <string>

namespace kestrin {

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
    X(ssh_userauth_password)

struct LibsshFunctions {
#define KESTRIN_LIBSSH_POINTER(name) decltype(&::name) name = nullptr;
    KESTRIN_LIBSSH_FUNCTIONS(KESTRIN_LIBSSH_POINTER)
#undef KESTRIN_LIBSSH_POINTER
};

// Why libssh cannot be had (its file's name and the system's reason), empty when it is there.
// The first call loads it and calls ssh_init; safe from any thread.
const std::string& LibsshMissing();

// The functions; loaded at the first call. Called only once LibsshMissing() is empty.
const LibsshFunctions& Libssh();

}  // namespace kestrin
