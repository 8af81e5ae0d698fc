// The certificate a TLS connection's peer proved itself with, read from the TLS library's own
// session as libcurl hands it out (CURLINFO_TLS_SSL_PTR): OpenSSL's SSL on POSIX, Schannel's
// security context on Windows. The one certificate the handshake checked the server's key
// against, whatever else the server sent.
#pragma once

#include <optional>
#include <string>

namespace kestrin::platform {

// The DER bytes of the peer's certificate; nothing when the session is not of this platform's
// TLS library, or holds no certificate. backend is libcurl's curl_sslbackend.
std::optional<std::string> PeerCertificateDer(int backend, void* session);

}  // namespace kestrin::platform
