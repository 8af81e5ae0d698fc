// The home folder of the account that runs the program, from the system's account data (no
// environment variable): where OpenSSH keeps the account's known_hosts.
#pragma once

#include <string>

namespace kestrin::platform {

// The account's OpenSSH known_hosts file, UTF-8: ~/.ssh/known_hosts, on Windows
// %USERPROFILE%\.ssh\known_hosts. Empty when the account has no home folder.
std::string AccountKnownHostsPath();

// The known_hosts file a connection reads: the one named, or without a name the account's
// (empty when it has none).
inline std::string KnownHostsPathOr(const std::string& named) {
    return named.empty() ? AccountKnownHostsPath() : named;
}

}  // namespace kestrin::platform
