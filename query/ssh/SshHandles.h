// libssh's handles, each freed by its holder: a session (disconnected first when connected), a
// channel, a key, a parsed known_hosts line.
#pragma once

#include <memory>

#include "query/ssh/Libssh.h"

namespace kestrin {

struct SshSessionFree {
    void operator()(ssh_session session) const noexcept {
        if (Libssh().ssh_is_connected(session)) Libssh().ssh_disconnect(session);
        Libssh().ssh_free(session);
    }
};
using SshSession = std::unique_ptr<ssh_session_struct, SshSessionFree>;

struct SshChannelFree {
    void operator()(ssh_channel channel) const noexcept { Libssh().ssh_channel_free(channel); }
};
using SshChannel = std::unique_ptr<ssh_channel_struct, SshChannelFree>;

struct SshKeyFree {
    void operator()(ssh_key key) const noexcept { Libssh().ssh_key_free(key); }
};
using SshKey = std::unique_ptr<ssh_key_struct, SshKeyFree>;

struct SshKnownHostsEntryFree {
    void operator()(ssh_knownhosts_entry* entry) const noexcept {
        Libssh().ssh_knownhosts_entry_free(entry);
    }
};
using SshKnownHostsEntry = std::unique_ptr<ssh_knownhosts_entry, SshKnownHostsEntryFree>;

}  // namespace kestrin
