/*
 * Takes the peer's certificate from a Schannel security context and returns a copy of its DER
 * bytes.
 */
#include "platform/PeerCertificate.h"

#include <curl/curl.h>

#include <windows.h>
// windows.h first: the security headers need its types.
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

namespace kestrin::platform {

std::optional<std::string> PeerCertificateDer(int backend, void* session) {
    // The backend is checked first because only a Schannel session may be cast to CtxtHandle
    // below.
    if (backend != CURLSSLBACKEND_SCHANNEL || !session) return std::nullopt;
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesW(static_cast<CtxtHandle*>(session), SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                &certificate) != SEC_E_OK ||
        !certificate)
        return std::nullopt;
    std::optional<std::string> der;
    // The encoded bytes belong to the certificate context, so they are copied before it is freed.
    if (certificate->pbCertEncoded && certificate->cbCertEncoded > 0)
        der.emplace(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                    certificate->cbCertEncoded);
    CertFreeCertificateContext(certificate);
    return der;
}

}  // namespace kestrin::platform
