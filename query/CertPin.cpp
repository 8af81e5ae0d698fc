/*
 * Converts certificates and their digests between the forms used to pin a server's key. PEM text
 * is decoded to DER, the DER is walked to its public key info, and the hash of that becomes a
 * "sha256//" pin; apart from this chain, a SHA-256 fingerprint is read from text and written back.
 * The functions share no state, and the parsers return nothing for malformed input. The public key
 * info is a view into the DER, so the decoded string must outlive it.
 */
#include "query/CertPin.h"

#include <cstdint>

#include "text/Ascii.h"

namespace kestrin {

namespace {

// -1 marks a character that is no hex digit; 'b' gives 'b' - 'a' + 10 = 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Blanks and tabs go from both ends, line breaks only from the back. The result still points into
// the caller's text.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// '=' gives -1 like a foreign character, so padding has to be handled before this is called.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// One DER element: its tag, its contents, and all of it.
struct Element {
    uint8_t Tag = 0;
    std::string_view Contents;
    std::string_view Whole;
};

// The element at the start of bytes, which it leaves after it; nothing when cut short.
std::optional<Element> TakeElement(std::string_view& bytes) {
    if (bytes.size() < 2) return std::nullopt;
    Element element;
    element.Tag = static_cast<uint8_t>(bytes[0]);
    size_t length = static_cast<uint8_t>(bytes[1]);
    size_t header = 2;
    // With the high bit set, the low seven bits count the length octets that follow, big-endian:
    // 82 01 0A has two octets, a length of 266 and a header of 4.
    if (length & 0x80) {
        const size_t octets = length & 0x7f;
        // Zero octets would be the indefinite length, which DER forbids; more than four would not
        // fit 32 bits.
        if (octets == 0 || octets > 4 || bytes.size() < 2 + octets) return std::nullopt;
        length = 0;
        for (size_t i = 0; i < octets; ++i)
            length = (length << 8) | static_cast<uint8_t>(bytes[2 + i]);
        header += octets;
    }
    // The header is known to be within bytes, so the subtraction cannot wrap, whereas header +
    // length could where size_t has 32 bits.
    if (bytes.size() - header < length) return std::nullopt;
    element.Contents = bytes.substr(header, length);
    element.Whole = bytes.substr(0, header + length);
    // The caller's view moves only on success.
    bytes.remove_prefix(header + length);
    return element;
}

constexpr uint8_t Sequence = 0x30;

}  // namespace

std::optional<std::string_view> CertificatePublicKeyInfo(std::string_view der) {
    // Certificate: SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
    // signature, issuer, validity, subject, subjectPublicKeyInfo SEQUENCE, ... }, ... }
    const auto certificate = TakeElement(der);
    if (!certificate || certificate->Tag != Sequence) return std::nullopt;
    std::string_view inside = certificate->Contents;
    const auto tbs = TakeElement(inside);
    if (!tbs || tbs->Tag != Sequence) return std::nullopt;
    std::string_view fields = tbs->Contents;
    auto field = TakeElement(fields);
    // A version 1 certificate leaves this field out; without the test the count below would be off
    // by one.
    if (field && field->Tag == 0xA0) field = TakeElement(fields);  // the version
    // field is the serial number here, and five steps lead over signature, issuer, validity and
    // subject to the key info. An element cut short ends the loop with field empty.
    for (int skipped = 0; field && skipped < 5; ++skipped) field = TakeElement(fields);
    if (!field || field->Tag != Sequence) return std::nullopt;
    // The pin is a hash over the whole element, its tag and length included.
    return field->Whole;
}

std::string PublicKeyPin(std::string_view publicKeyInfo) {
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const CertDigest digest = platform::Sha256(publicKeyInfo);
    std::string out = "sha256//";
    // The 32 bytes make ten full groups and one of two bytes: 43 characters and a single '='.
    for (size_t i = 0; i < digest.size(); i += 3) {
        const uint32_t group = (uint32_t{digest[i]} << 16) |
                               (i + 1 < digest.size() ? uint32_t{digest[i + 1]} << 8 : 0) |
                               (i + 2 < digest.size() ? uint32_t{digest[i + 2]} : 0);
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        out += i + 1 < digest.size() ? Alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < digest.size() ? Alphabet[group & 63] : '=';
    }
    return out;
}

std::optional<CertDigest> ParseCertFingerprint(std::string_view text) {
    text = Trimmed(text);
    static constexpr std::string_view Prefix = "sha256 fingerprint=";
    if (text.size() > Prefix.size() && EqualsAsciiLower(text.substr(0, Prefix.size()), Prefix))
        text.remove_prefix(Prefix.size());
    // 32 pairs and 31 colons make 95 characters, plain digits 64. Fixing the length here keeps the
    // indexes in the loop within the text.
    const bool colons = text.size() == 32 * 3 - 1;
    if (!colons && text.size() != 64) return std::nullopt;
    CertDigest digest{};
    size_t at = 0;
    for (size_t i = 0; i < digest.size(); ++i) {
        // at++ also steps over the colon: the second pair finds it at 2 and its digits at 3 and 4.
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
    // Text before the first certificate is skipped, and further certificates are ignored.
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
        // Only blanks, line breaks and more '=' may follow the first '='.
        if (value < 0 || padding > 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        // Four characters carry 24 bits, which are three bytes; each cast keeps the low eight
        // bits.
        if (++count == 4) {
            der += static_cast<char>(bits >> 16);
            der += static_cast<char>(bits >> 8);
            der += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // A single leftover character holds six bits, too few for a byte. Otherwise the padding must
    // fill the last group exactly, so unpadded text is refused.
    if (count == 1 || padding > 2 || (count == 0 && padding > 0) ||
        (count > 0 && static_cast<size_t>(4 - count) != padding))
        return std::nullopt;
    // Two characters hold 12 bits, of which the top eight count: "TQ==" gives 1232, and 1232 >> 4
    // is 77, 'M'.
    if (count == 2) der += static_cast<char>(bits >> 4);
    if (count == 3) {
        der += static_cast<char>(bits >> 10);
        der += static_cast<char>(bits >> 2);
    }
    if (der.empty()) return std::nullopt;
    return der;
}

}  // namespace kestrin
