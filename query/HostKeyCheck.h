// The SSH server's host key, checked before anything is sent to it: against a fingerprint the
// caller gives or, without one, against an OpenSSH known_hosts file.
#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// The key's fingerprint as OpenSSH shows it: "SHA256:" and the unpadded base64 of the SHA-256
// of the key blob. Empty when libssh cannot hash the key.
std::string Fingerprint(ssh_key key);

// Whether a fingerprint written by an admin names the offered one: "SHA256:" then the same
// base64, "=" padding and surrounding blanks ignored.
bool SameFingerprint(std::string_view offered, std::string_view expected);

// Checks the key the server offered during the handshake of session: against expected when it
// is not empty, otherwise against the known_hosts file set on the session (knownHostsPath
// names it in messages; host and port too, as the entry is looked up by them). An unknown or
// different key raises TNetworkError naming the offered fingerprint, in language.
void CheckHostKey(ssh_session session, std::string_view expected, const std::string& knownHostsPath,
                  const std::string& host, uint16_t port, TLanguage language);

}  // namespace kestrin
