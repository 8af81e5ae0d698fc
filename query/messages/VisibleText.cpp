#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += HexDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string VisibleText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        switch (byte) {
            case '\r':
                out += "\\r";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case 0x1B:
                out += "\\e";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            AppendHex(out, byte, 2);
        } else if (byte == 0xC2 && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F: a terminal may take these as control sequences (CSI is U+009B).
            out += "\\u00";
            AppendHex(out, static_cast<unsigned char>(utf8[++i]), 2);
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace kestrin
