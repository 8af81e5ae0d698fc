// What an OpenSSH known_hosts file says of the key one server offers. The file's text is read
// here line by line, its "@" markers too, which libssh's own check skips: libssh only matches
// host patterns and reads keys.
#pragma once

#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/ssh/SshHandles.h"

namespace kestrin {

// The largest known_hosts file read (see docs/ssh.md): far more entries than any file one
// account trusts, little enough to read and match at once.
inline constexpr std::size_t KnownHostsMaxSize = 4 * 1024 * 1024;

enum class HostKeyVerdict {
    Known,                 // listed for the server
    Revoked,               // on an @revoked line, whichever hosts the line names
    CertificateAuthority,  // listed for the server only as @cert-authority, which is no trust
    Changed,               // the server has entries, none with this key
    Unknown,               // the server has no entries
};

class KnownHosts {
  public:
    // The entries of text (LF or CR LF line ends) for host (a name or address, without the
    // brackets of an IPv6 address) on port.
    KnownHosts(std::string_view text, const std::string& host, uint16_t port);

    HostKeyVerdict Judge(ssh_key offered) const;
    // The types of the server's keys that are not revoked, each once, in the file's order.
    std::vector<ssh_keytypes_e> KeyTypes() const;

  private:
    void Take(std::string line);
    void TakeMarked(std::string_view marker, const std::string& rest);
    bool Revoked(ssh_key key) const;

    std::string FHostPort;  // as the file names the server: "[host]:port", plain host on 22
    std::vector<SshKey> FHostKeys;
    std::vector<SshKey> FRevoked;
    std::vector<SshKey> FAuthorities;
};

}  // namespace kestrin
