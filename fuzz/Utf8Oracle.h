// An independent check of UTF-8 well-formedness, decoding one scalar value at a time, used to
// judge the client's own decoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin::fuzz {

// Decodes the scalar value at text[i] into value and returns its length; 0 when the bytes there
// are no well-formed sequence (overlong, surrogate, above U+10FFFF, cut off, stray byte).
inline size_t DecodeScalar(std::string_view text, size_t i, uint32_t& value) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

inline bool WellFormed(std::string_view text) {
    uint32_t value;
    for (size_t i = 0; i < text.size();) {
        const size_t length = DecodeScalar(text, i, value);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The ASCII bytes of text, in order: decoding must neither drop nor add any of them, or a
// broken sequence could swallow a line end.
inline std::string AsciiOf(std::string_view text) {
    std::string ascii;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    return ascii;
}

}  // namespace kestrin::fuzz
