// The pinned SHA-256 fingerprint of a server's certificate: reading it as an admin writes it,
// and checking a certificate against it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Sha256.h"

namespace kestrin {

using CertDigest = platform::Sha256Digest;

// The fingerprint in the forms an admin meets it: what "openssl x509 -noout -fingerprint
// -sha256" prints ("sha256 Fingerprint=AB:CD:...", "SHA256 Fingerprint=" from older OpenSSL),
// or its hex digits alone, either 32 colon-separated pairs or 64 digits in a row; upper or
// lower case, blanks around it ignored. Nothing for any other text.
std::optional<CertDigest> ParseCertFingerprint(std::string_view text);

// The digest as OpenSSL prints it: 32 pairs of upper-case hex digits, separated by ":".
std::string FingerprintText(const CertDigest& digest);

}  // namespace kestrin
