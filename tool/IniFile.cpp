#include "tool/IniFile.h"

#include <optional>

#include "platform/File.h"
#include "tool/Blanks.h"
#include "tool/IniText.h"
#include "tool/Utf8Text.h"

namespace kestrin::tool {

namespace {

constexpr std::size_t kMaxValueUnits = 2047;

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Splits off the next line; a line ends at CR LF, a lone CR or a lone LF.
std::string_view NextLine(std::string_view& text) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return line;
}

// The name of a section line ("[name]", text after the last "]" ignored), or nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(1, close - 1));
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
    enum class Where { Before, Inside, After } where = Where::Before;
    while (!text.empty() && where != Where::After) {
        const std::string_view line = TrimBlanks(NextLine(text));
        if (const auto name = SectionName(line)) {
            if (where == Where::Inside)
                where = Where::After;
            else if (SameName(*name, section))
                where = Where::Inside;
            continue;
        }
        if (where != Where::Inside || line.empty() || line.front() == ';') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (SameName(TrimBlanks(line.substr(0, equals)), key)) {
            return Unquote(TrimBlanks(line.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

std::string_view UntilNul(std::string_view value) {
    return value.substr(0, value.find('\0'));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits to a 32-bit pattern; nothing when there are none, another character
// follows, or more than eight are significant.
std::optional<uint32_t> ParseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    int significant = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        if (significant > 0 || digit != 0) ++significant;
        if (significant > 8) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// Decimal digits to a magnitude, nothing when there are none, another character follows, or
// the magnitude passes limit.
std::optional<uint32_t> ParseDecimal(std::string_view digits, uint32_t limit) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::optional<uint32_t> magnitude;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        magnitude = ParseHex(text.substr(1));
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        magnitude = ParseHex(text.substr(2));
    } else {
        magnitude = ParseDecimal(text, negative ? 0x80000000u : 0x7FFFFFFFu);
    }
    if (!magnitude) return std::nullopt;
    // Unsigned arithmetic wraps as the 32-bit pattern does: "-$80000000" stays the minimum.
    const uint32_t pattern = negative ? 0u - *magnitude : *magnitude;
    return static_cast<int32_t>(pattern);
}

}  // namespace

const std::string* TIniFile::Text() const {
    platform::FileStamp stamp;
    // The stamp is taken before the contents: a write in between changes the stamp the next
    // read finds, so a newer text is never kept under a stamp that hides a later change.
    if (!platform::StampOfFile(FPath, stamp)) {
        FContents.reset();
        return nullptr;
    }
    if (FContents && stamp.Settled && FContents->Stamp.SameAs(stamp)) return &FContents->Text;
    std::string bytes;
    if (!platform::ReadWholeFile(FPath, bytes)) {
        FContents.reset();
        return nullptr;
    }
    FContents = Contents{stamp, IniTextToUtf8(bytes)};
    return &FContents->Text;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const std::string* text = Text();
    if (!text) return std::string(defaultValue);
    const auto value = FindValue(*text, section, key);
    if (!value) return std::string(defaultValue);
    return CutToUtf16Units(UntilNul(*value), kMaxValueUnits);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
    return IniInteger(ReadString(section, key, ""), defaultValue);
}

int32_t IniInteger(std::string_view text, int32_t defaultValue) {
    std::string adjusted(text);
    if (adjusted.size() >= 3 && adjusted[0] == '0' && (adjusted[1] == 'x' || adjusted[1] == 'X')) {
        adjusted.replace(0, 2, "$");
    }
    return ParseInt32(adjusted).value_or(defaultValue);
}

}  // namespace kestrin::tool
