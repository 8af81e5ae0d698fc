#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kestrin::platform {

Sha256Digest Sha256(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

}  // namespace kestrin::platform
