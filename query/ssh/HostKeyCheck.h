// The SSH server's host key, checked before anything is sent to it: against a fingerprint the
// caller gives or, without one, against an OpenSSH known_hosts file.
#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "query/ssh/KnownHosts.h"

namespace kestrin {

// The key's fingerprint as OpenSSH shows it: "SHA256:" and the unpadded base64 of the SHA-256
// of the key blob. Empty when libssh cannot hash the key.
std::string Fingerprint(ssh_key key);

// Whether a fingerprint written by an admin names the offered one: "SHA256:" then the same
// base64, "=" padding and surrounding blanks ignored.
bool SameFingerprint(std::string_view offered, std::string_view expected);

// Whether the caller gave a fingerprint, which then decides alone.
bool GivesFingerprint(std::string_view expected);

// The entries of the known_hosts file at path for host (without brackets) on port. A missing
// file lists nothing; one that is no regular file, larger than KnownHostsMaxSize or unreadable
// throws the failure HostKeyUnreadable naming shownHost, the host as the caller wrote it.
KnownHosts ReadKnownHosts(const std::string& path, const std::string& host, uint16_t port,
                          const std::string& shownHost);

// Checks the key the server offered during the handshake of session: against expected when
// knownHosts is empty, otherwise against knownHosts, read from knownHostsPath (which the
// failure names). A key that is not trusted throws the failure HostKey... naming the offered
// fingerprint; host and port, as the caller wrote them, name the server.
void CheckHostKey(ssh_session session, std::string_view expected,
                  const std::optional<KnownHosts>& knownHosts, const std::string& knownHostsPath,
                  const std::string& host, uint16_t port);

}  // namespace kestrin
