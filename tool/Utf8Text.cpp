#include "tool/Utf8Text.h"

namespace kestrin::tool {

namespace {

// Length of the sequence a lead byte announces, 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::string CutToUtf16Units(std::string_view utf8, std::size_t maxUnits) {
    // A sequence never needs more units than bytes, but a 4-byte one cut off by the end of
    // the text still counts two: one more than the text's bytes at most.
    if (utf8.size() < maxUnits) return std::string(utf8);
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
