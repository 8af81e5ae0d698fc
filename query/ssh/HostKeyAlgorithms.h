// Which host key algorithms the client asks the server for, in order. libssh puts first the
// types its own known_hosts files list for the server; it reads no such file here, so the
// types come from the entries the client read itself.
#pragma once

#include <libssh/libssh.h>

#include <string>
#include <vector>

namespace kestrin {

// libssh's default algorithms, those for the key types listed first, comma-separated.
std::string HostKeyAlgorithms(const std::vector<ssh_keytypes_e>& listed);

}  // namespace kestrin
