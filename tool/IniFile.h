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
// moment; its text is read again whenever its size or time stamps have changed. Only a regular
// file of at most 16 MiB is read, and never waited on. A missing file or section gives the
// defaults, but only until the section has once been read: after that, a file that stays
// missing, unreadable or without the section for a second is a TSettingsError. A file that is
// there but cannot be read is a TSettingsError from the first read on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"

namespace kestrin::tool {

// The sections and key lines of a settings file, in file order; the views point into its text.
struct IniLines {
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    struct Section {
        std::string_view Name;
        bool FirstOfName;  // no section of the same name stands above it
    };
    struct Entry {
        std::size_t Number;   // the line's, counted from 1
        std::size_t Section;  // index into Sections, None above the first section
        std::string_view Key;
        std::string_view Value;  // trimmed and unquoted
    };
    std::vector<Section> Sections;
    std::vector<Entry> Entries;
};
IniLines ParseIniLines(std::string_view text);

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
    // A TSettingsError naming the line when the key stands where no read takes it from (a
    // second time in the section, in a later section of the same name, or above the first
    // section): the value would be a guess. Nothing when the section is not there.
    void CheckPlacement(std::string_view section, std::string_view key) const;
    // A TSettingsError naming the first line, above the first section or in a section of that
    // name, whose key is none of known (letter case aside): a misspelt key would leave its
    // setting at the default. Nothing when the section is not there.
    void CheckKeys(std::string_view section, const std::vector<std::string_view>& known) const;
    // The message CheckKeys would raise for each such line, in file order; for a report of
    // them all.
    std::vector<std::string> UnknownKeys(std::string_view section,
                                         const std::vector<std::string_view>& known) const;
    // The value as ReadInteger takes it; defaultValue only for a missing key or an empty value,
    // and a TSettingsError naming key and value when it is not an integer, or naming the line
    // as CheckPlacement does.
    int32_t ReadStrictInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const;
    // The whole value, neither cut nor ended at a NUL; a TSettingsError as CheckPlacement
    // raises it.
    std::string ReadWholeString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const;

    // ReadString after CheckKeys and CheckPlacement, all three on one look at the file: a run
    // reads settings for every server, and looks at the file once per read. A version of the
    // file that passed a check is not checked again.
    std::string ReadCheckedString(std::string_view section, std::string_view key,
                                  const std::vector<std::string_view>& known,
                                  std::string_view defaultValue) const;

    // A TSettingsError when the file is there but cannot be read (no regular file, larger than
    // 16 MiB, a read that fails); reads raise the same for such a file. With requiredSection,
    // also when the file is missing or does not hold that section, which from then on counts
    // as read (see above): a file named on purpose gives no defaults.
    void CheckReadable(std::string_view requiredSection = {}) const;

    const std::string& Path() const noexcept { return FPath; }

  private:
    enum class Lack { Nothing, File, Reading };
    struct Found {
        const IniLines* Lines;  // of the text as UTF-8; nullptr when the file cannot be had
        Lack Missing;
        std::string Reason;  // why it cannot be read (Lack::Reading)
    };
    [[noreturn]] void RaiseUnreadable(const Found& found) const;
    Found Parsed() const;
    // The parsed file when it holds the section; nullptr for the defaults (see above).
    const IniLines* Look(std::string_view section) const;
    const IniLines* Look(std::string_view section, Found found) const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue, const Found& found) const;
    void CheckPlacement(std::string_view section, std::string_view key, const Found& found) const;
    void CheckKeys(std::string_view section, const std::vector<std::string_view>& known,
                   const Found& found) const;

    // The text is parsed once per version of the file, not at every read, and a value and its
    // checks once per version: a run reads the same few keys again for every server.
    struct Answer {
        std::string Section;
        std::string Key;
        std::optional<std::string> Value;  // as ReadString returns it; none: the default
        bool Placed = false;               // CheckPlacement passed
    };
    struct KnownKeys {
        std::string Section;
        std::vector<std::string> Keys;
        bool Match(std::string_view section, const std::vector<std::string_view>& keys) const {
            return Section == section &&
                   std::equal(Keys.begin(), Keys.end(), keys.begin(), keys.end());
        }
    };
    struct Contents {
        platform::FileStamp Stamp;
        std::string Text;
        IniLines Lines;
        std::vector<Answer> Answers;           // only for sections the version holds
        std::optional<KnownKeys> KeysChecked;  // the list CheckKeys passed with
    };
    Answer* KnownAnswer(const Found& found, std::string_view section, std::string_view key) const;
    Answer& AnswerFor(const IniLines& file, std::string_view section, std::string_view key) const;
    std::string FPath;
    mutable std::optional<Contents> FContents;
    mutable std::vector<std::string> FSeenSections;
};

// Converts a settings value to a signed 32-bit integer, defaultValue when it is not one.
// Accepted: leading blanks, then what ParseInteger reads in either form within the signed
// 32-bit range; nothing may follow. Hexadecimal digits are a magnitude like decimal ones, never
// a 32-bit pattern: "$FFFFFFFF" is out of range rather than -1, so a sign in front can never
// turn a negative pattern into a small positive value ("-$FFFFFFFF" is not 1).
int32_t IniInteger(std::string_view text, int32_t defaultValue);
std::optional<int32_t> ParseIniInteger(std::string_view text);

}  // namespace kestrin::tool
