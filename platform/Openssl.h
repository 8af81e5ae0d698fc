// OpenSSL's functions as the POSIX certificate and SHA-256 pieces call them: through one
// table, filled from libssl and libcrypto loaded by the names the build was made against, at
// the first call. They are needed only by an HTTPS connection, whose libcurl has them loaded
// already; a program that links neither does not load them at its start. The fields carry
// OpenSSL's own names.
#pragma once

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

#include "platform/FunctionTable.h"

namespace kestrin::platform {

// Every OpenSSL function called, once, by the library that has it.
#define KESTRIN_LIBSSL_FUNCTIONS(X) X(SSL_get1_peer_certificate)
#define KESTRIN_LIBCRYPTO_FUNCTIONS(X) \
    X(EVP_Digest)                      \
    X(EVP_sha256)                      \
    X(OpenSSL_version)                 \
    X(OpenSSL_version_num)             \
    X(X509_free)                       \
    X(i2d_X509)

struct LibsslFunctions {
    KESTRIN_LIBSSL_FUNCTIONS(KESTRIN_FUNCTION_FIELD)

    template <class Visit>
    void EachByName(Visit&& visit) {
        KESTRIN_LIBSSL_FUNCTIONS(KESTRIN_FUNCTION_BY_NAME)
    }
};

struct LibcryptoFunctions {
    KESTRIN_LIBCRYPTO_FUNCTIONS(KESTRIN_FUNCTION_FIELD)

    template <class Visit>
    void EachByName(Visit&& visit) {
        KESTRIN_LIBCRYPTO_FUNCTIONS(KESTRIN_FUNCTION_BY_NAME)
    }
};

struct OpensslFunctions : LibsslFunctions, LibcryptoFunctions {};

// The oldest OpenSSL the code works with (SSL_get1_peer_certificate came with 3.0).
inline constexpr unsigned long OpensslOldest = 0x30000000UL;
static_assert(OPENSSL_VERSION_NUMBER >= OpensslOldest, "OpenSSL's headers are older than 3.0");

// Why OpenSSL cannot be had (the file's name and the system's reason, or its version when it is
// older than 3.0), empty when it is there. The first call loads it; safe from any thread.
const std::string& OpensslMissing();

// The functions; loaded at the first call. Called only once OpensslMissing() is empty.
const OpensslFunctions& Openssl();

}  // namespace kestrin::platform
