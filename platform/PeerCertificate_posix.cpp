/*
 * Takes the peer's certificate from an OpenSSL session and encodes it as DER.
 */
#include "platform/PeerCertificate.h"

#include <curl/curl.h>

#include "platform/Openssl.h"

namespace kestrin::platform {

std::optional<std::string> PeerCertificateDer(int backend, void* session) {
    if (backend != CURLSSLBACKEND_OPENSSL || !session || !OpensslMissing().empty())
        return std::nullopt;
    const OpensslFunctions& openssl = Openssl();
    // This call adds a reference, which X509_free below gives back.
    X509* certificate = openssl.SSL_get1_peer_certificate(static_cast<SSL*>(session));
    if (!certificate) return std::nullopt;
    std::optional<std::string> der;
    // With a null output, i2d_X509 only reports the length.
    const int length = openssl.i2d_X509(certificate, nullptr);
    if (length > 0) {
        der.emplace(static_cast<size_t>(length), '\0');
        // i2d_X509 moves the pointer past what it wrote, so it gets a separate one.
        auto* out = reinterpret_cast<unsigned char*>(der->data());
        if (openssl.i2d_X509(certificate, &out) != length) der.reset();
    }
    openssl.X509_free(certificate);
    return der;
}

}  // namespace kestrin::platform
