#include "text/Utf8.h"

#include <cstdint>
#include <cstring>

namespace kestrin {

namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence at bytes[i], or 0 when it is ill-formed; in that case
// subpart receives the length of its maximal ill-formed subpart (at least 1).
size_t SequenceLength(std::string_view bytes, size_t i, size_t& subpart) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        subpart = 1;
        return 0;
    }
    size_t j = i + 1;
    for (size_t k = 0; k < need; ++k, ++j) {
        if (j >= bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[j]);
        if (c < low || c > high) break;
        low = 0x80;
        high = 0xBF;
    }
    if (j - i == need + 1) return need + 1;
    subpart = j - i;
    return 0;
}

// Index of the first byte at or after i that is not ASCII.
size_t SkipAscii(std::string_view bytes, size_t i) {
    while (i + 8 <= bytes.size()) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

}  // namespace

size_t WellFormedUtf8Prefix(std::string_view in) {
    size_t i = SkipAscii(in, 0);
    size_t subpart = 0;
    while (i < in.size()) {
        const size_t n = SequenceLength(in, i, subpart);
        if (n == 0) break;
        i = SkipAscii(in, i + n);
    }
    return i;
}

bool IsWellFormedUtf8(std::string_view bytes) {
    return WellFormedUtf8Prefix(bytes) == bytes.size();
}

bool RepairUtf8(std::string& bytes) {
    const std::string_view in = bytes;
    size_t i = WellFormedUtf8Prefix(in);
    if (i == in.size()) return true;
    size_t subpart = 0;

    std::string out(in.substr(0, i));
    while (i < in.size()) {
        const size_t ascii = SkipAscii(in, i);
        out.append(in.substr(i, ascii - i));
        i = ascii;
        if (i == in.size()) break;
        const size_t n = SequenceLength(in, i, subpart);
        if (n > 0) {
            out.append(in.substr(i, n));
            i += n;
        } else {
            out.append(ReplacementCharacter);
            i += subpart;
        }
    }
    bytes = std::move(out);
    return false;
}

}  // namespace kestrin
