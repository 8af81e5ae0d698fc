#include "platform/PeerCertificate.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace kestrin::platform {

std::optional<std::string> PeerCertificateDer(int backend, void* session) {
    if (backend != CURLSSLBACKEND_OPENSSL || !session) return std::nullopt;
    X509* certificate = SSL_get1_peer_certificate(static_cast<SSL*>(session));
    if (!certificate) return std::nullopt;
    std::optional<std::string> der;
    const int length = i2d_X509(certificate, nullptr);
    if (length > 0) {
        der.emplace(static_cast<size_t>(length), '\0');
        auto* out = reinterpret_cast<unsigned char*>(der->data());
        if (i2d_X509(certificate, &out) != length) der.reset();
    }
    X509_free(certificate);
    return der;
}

}  // namespace kestrin::platform
