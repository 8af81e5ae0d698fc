#include "query/CertPin.h"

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

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<CertDigest> ParseCertFingerprint(std::string_view text) {
    text = Trimmed(text);
    static constexpr std::string_view Prefix = "sha256 fingerprint=";
    if (text.size() > Prefix.size() && EqualsAsciiLower(text.substr(0, Prefix.size()), Prefix))
        text.remove_prefix(Prefix.size());
    const bool colons = text.size() == 32 * 3 - 1;
    if (!colons && text.size() != 64) return std::nullopt;
    CertDigest digest{};
    size_t at = 0;
    for (size_t i = 0; i < digest.size(); ++i) {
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

std::optional<std::string> PemCertificateDer(std::string_view pem) {
    static constexpr std::string_view Begin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view End = "-----END CERTIFICATE-----";
    const size_t begin = pem.find(Begin);
    if (begin == std::string_view::npos) return std::nullopt;
    const size_t end = pem.find(End, begin);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view base64 = pem.substr(begin + Begin.size(), end - begin - Begin.size());
    std::string der;
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (const char c : base64) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = Base64Value(c);
        if (value < 0 || padding > 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            der += static_cast<char>(bits >> 16);
            der += static_cast<char>(bits >> 8);
            der += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 1 || padding > 2 || (count == 0 && padding > 0) ||
        (count > 0 && static_cast<size_t>(4 - count) != padding))
        return std::nullopt;
    if (count == 2) der += static_cast<char>(bits >> 4);
    if (count == 3) {
        der += static_cast<char>(bits >> 10);
        der += static_cast<char>(bits >> 2);
    }
    if (der.empty()) return std::nullopt;
    return der;
}

}  // namespace kestrin
