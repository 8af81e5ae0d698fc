#include "tool/Utf8Text.h"

namespace kestrin::tool {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence a lead byte announces, 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The second byte has a narrower range after some lead bytes: this rules out overlong forms,
// surrogates and values above U+10FFFF without decoding.
bool SecondByteFits(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return IsContinuation(second);
    }
}

// Number of bytes of a well-formed sequence at the start of text, or, when it is ill-formed,
// the negated length of its maximal subpart (at least one byte).
std::ptrdiff_t MeasureSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0) return -1;
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return -static_cast<std::ptrdiff_t>(i);
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool fits = i == 1 ? SecondByteFits(lead, byte) : IsContinuation(byte);
        if (!fits) return -static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(length);
}

}  // namespace

std::string ToValidUtf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::ptrdiff_t measured = MeasureSequence(bytes);
        if (measured > 0) {
            result.append(bytes.substr(0, static_cast<std::size_t>(measured)));
            bytes.remove_prefix(static_cast<std::size_t>(measured));
        } else {
            result.append(kReplacement);
            bytes.remove_prefix(static_cast<std::size_t>(-measured));
        }
    }
    return result;
}

std::string CutToUtf16Units(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[pos]));
        const std::size_t needed = length == 4 ? 2 : 1;
        if (units + needed > maxUnits) break;
        units += needed;
        pos += length == 0 ? 1 : length;
    }
    return std::string(utf8.substr(0, pos));
}

}  // namespace kestrin::tool
