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
// moment; its text is read again whenever its size or time stamps have changed. A missing file
// or section gives the defaults, but only until the section has once been read: after that, a
// file that stays missing, unreadable or without the section for a second is a TSettingsError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // For settings whose misreading would stop a server that was meant to be spared:
    // The value as ReadInteger takes it; defaultValue only for a missing key or an empty value,
    // and a TSettingsError naming key and value when it is not an integer.
    int32_t ReadStrictInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const;
    // The whole value, neither cut nor ended at a NUL; a TSettingsError naming the line when
    // the key also stands where no read takes it from: a second time in the section, in a
    // later section of the same name, or above the first section.
    std::string ReadWholeString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const;

    const std::string& Path() const noexcept { return FPath; }

  private:
    enum class Lack { Nothing, File, Reading };
    struct Found {
        const std::string* Text;  // as UTF-8; nullptr when the file cannot be had
        Lack Missing;
    };
    Found Text() const;
    // The key's lines in the section (see ScanFor in the source); none for the defaults.
    auto Look(std::string_view section, std::string_view key, bool every) const;

    struct Contents {
        platform::FileStamp Stamp;
        std::string Text;
    };
    std::string FPath;
    mutable std::optional<Contents> FContents;
    mutable std::vector<std::string> FSeenSections;
};

// Converts a settings value to a signed 32-bit integer, defaultValue when it is not one.
// Accepted: leading blanks, an optional sign, then decimal digits within the signed 32-bit
// range, or one of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal digits with at most
// eight significant ones, read as a 32-bit pattern ("$FFFFFFFF" is -1); nothing may follow.
int32_t IniInteger(std::string_view text, int32_t defaultValue);
std::optional<int32_t> ParseIniInteger(std::string_view text);

}  // namespace kestrin::tool
