// Reader for the INI settings file, following the conventions of the Windows private-profile
// functions so that files written for them read the same here:
// - section and key names match without regard to ASCII letter case;
// - blanks and tabs around names and values are trimmed;
// - a value wrapped in a matching pair of double or single quotes loses that pair;
// - a line whose first non-blank character is ";" is a comment, a line without "=" is ignored;
// - the first occurrence of a key in its section wins;
// - only the first section of a name counts: a later "[Settings]" is skipped with all its keys;
// - the file is UTF-8, with or without byte order mark, or UTF-16 with its byte order mark;
//   a file that is neither is read in the system's ANSI code page (see IniText.h);
// - a value is cut to 2047 UTF-16 code units, and ends at a NUL character if it holds one.
// The file is looked at anew for every value, so each read sees the file as it is at that
// moment; its text is read again whenever its size or time stamps have changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <string_view>
#include "platform/File.h"

namespace kestrin::tool {

class TIniFile {
  public:
    // Remembers the path only; the file need not exist.
    explicit TIniFile(std::string path) : FPath(std::move(path)) {}

    // The value, or defaultValue when the file, the section or the key is missing. A key that
    // is present with nothing after "=" gives empty text.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The value read as a signed 32-bit integer (see IniInteger), or defaultValue.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

    const std::string& Path() const noexcept { return FPath; }

  private:
    // The file's text as UTF-8, or nullptr when it cannot be read.
    const std::string* Text() const;

    struct Contents {
        platform::FileStamp Stamp;
        std::string Text;
    };
    std::string FPath;
    mutable std::optional<Contents> FContents;
};

// Converts a settings value to a signed 32-bit integer, defaultValue when it is not one.
// Accepted: leading blanks, an optional sign, then decimal digits within the signed 32-bit
// range, or one of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal digits with at most
// eight significant ones, read as a 32-bit pattern ("$FFFFFFFF" is -1); nothing may follow.
int32_t IniInteger(std::string_view text, int32_t defaultValue);

}  // namespace kestrin::tool
