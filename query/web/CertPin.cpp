/*
 * Turns a written SHA-256 fingerprint into its digest and a digest back into text. Parsing trims
 * blanks, drops an optional prefix and then accepts just two lengths, so the digit loop can index
 * without bounds checks. What FingerprintText returns parses back to the same digest.
 */
#include "query/web/CertPin.h"

#include <cstdint>

#include "text/Ascii.h"

namespace kestrin {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<CertDigest> ParseCertFingerprint(std::string_view text) {
    text = Trimmed(text);
    static constexpr std::string_view Prefix = "sha256 fingerprint=";
    if (text.size() > Prefix.size() && StartsWithIgnoringAsciiCase(text, Prefix))
        text.remove_prefix(Prefix.size());
    const bool colons = text.size() == 32 * 3 - 1;
    // 64 digits, or 64 plus 31 colons = 95; another length would make the loop read past the end
    // or leave text unread.
    if (!colons && text.size() != 64) return std::nullopt;
    CertDigest digest{};
    size_t at = 0;
    for (size_t i = 0; i < digest.size(); ++i) {
        // With colons the pairs start at 0, 3, 6 up to 93; without, at 0, 2, 4 up to 62.
        if (colons && i > 0 && text[at++] != ':') return std::nullopt;
        const int high = HexValue(text[at]);
        const int low = HexValue(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high * 16 + low);
        at += 2;
    }
    return digest;
}

std::string FingerprintText(const CertDigest& digest) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < digest.size(); ++i) {
        if (i > 0) out += ':';
        out += Hex[digest[i] >> 4];
        out += Hex[digest[i] & 15];
    }
    return out;
}

}  // namespace kestrin
