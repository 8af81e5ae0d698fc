/*
 * Hashes the bytes with one EVP_Digest call and throws when OpenSSL is missing or the call fails.
 */
#include "platform/Sha256.h"

#include <stdexcept>

#include "platform/Openssl.h"

namespace kestrin::platform {

Sha256Digest Sha256(std::string_view bytes) {
    if (!OpensslMissing().empty()) throw std::runtime_error("SHA-256: " + OpensslMissing());
    const OpensslFunctions& openssl = Openssl();
    Sha256Digest digest{};
    unsigned int length = 0;
    // Success is 1, and the length written must also be the full 32 bytes.
    if (openssl.EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, openssl.EVP_sha256(),
                           nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

}  // namespace kestrin::platform
