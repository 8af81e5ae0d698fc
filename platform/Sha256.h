// SHA-256 from the system's own cryptography: OpenSSL's libcrypto on POSIX (which libcurl
// brings there), CNG (bcrypt.dll) on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrin::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace kestrin::platform
