#include "tool/IniFile.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "text/Ascii.h"
#include "text/Integer.h"
#include "tool/IniText.h"
#include "tool/SettingsError.h"
#include "tool/Texts.h"
#include "tool/Utf8Text.h"

namespace kestrin::tool {

namespace {

constexpr std::size_t kMaxValueUnits = 2047;
// How long a file that vanished under the run may take to come back, as an editor saves it.
constexpr auto kReappearWait = std::chrono::seconds(1);
constexpr auto kReappearPoll = std::chrono::milliseconds(20);
// Far beyond any settings file (an Exclude of 40,000 servers takes some 300 KB); a file this
// large is something else, named by mistake.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Names of sections and keys are told apart without regard to the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

// Splits off the next line; a line ends at CR LF, a lone CR or a lone LF.
std::string_view NextLine(std::string_view& text) {
    // One pass over the bytes: find_first_of would ask memchr once per byte, and the file is
    // scanned at every read of a setting.
    std::size_t end = 0;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == text.size()) end = std::string_view::npos;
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

}  // namespace

// The file's sections and key lines, read in one pass over its text.
IniLines ParseIniLines(std::string_view text) {
    IniLines file;
    std::size_t current = IniLines::None;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::string_view line = TrimBlanks(NextLine(text));
        if (const auto name = SectionName(line)) {
            const bool first =
                std::none_of(file.Sections.begin(), file.Sections.end(),
                             [&](const IniLines::Section& s) { return SameName(s.Name, *name); });
            current = file.Sections.size();
            file.Sections.push_back({*name, first});
            continue;
        }
        if (line.empty() || line.front() == ';') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        file.Entries.push_back({number, current, TrimBlanks(line.substr(0, equals)),
                                Unquote(TrimBlanks(line.substr(equals + 1)))});
    }
    return file;
}

namespace {

// Where a key line stands, seen from the reader: only the first section of the name counts.
enum class Place { BeforeSections, FirstSection, LaterSection };

struct KeyLine {
    std::size_t Number;  // counted from 1
    Place Where;
    std::string_view Value;  // trimmed and unquoted
};

// Where an entry stands for a read of section; nothing when it is in a section of another name.
std::optional<Place> PlaceFor(const IniLines& file, const IniLines::Entry& entry,
                              std::string_view section) {
    if (entry.Section == IniLines::None) return Place::BeforeSections;
    const IniLines::Section& in = file.Sections[entry.Section];
    if (!SameName(in.Name, section)) return std::nullopt;
    return in.FirstOfName ? Place::FirstSection : Place::LaterSection;
}

// The key's lines in the section of the parsed file, in file order: the value a read takes
// (the first one in the first section of that name) and the lines no read would take: above
// the first section, repeated in the section, or in a later section of the same name.
std::vector<KeyLine> KeyLines(const IniLines& file, std::string_view section,
                              std::string_view key) {
    std::vector<KeyLine> lines;
    for (const IniLines::Entry& entry : file.Entries) {
        if (!SameName(entry.Key, key)) continue;
        if (const auto where = PlaceFor(file, entry, section))
            lines.push_back({entry.Number, *where, entry.Value});
    }
    return lines;
}

// The value a read takes: the first one in the first section of the name.
std::optional<std::string_view> TakenValue(const IniLines& file, std::string_view section,
                                           std::string_view key) {
    for (const IniLines::Entry& entry : file.Entries) {
        if (SameName(entry.Key, key) && PlaceFor(file, entry, section) == Place::FirstSection)
            return entry.Value;
    }
    return std::nullopt;
}

bool HasSection(const IniLines& file, std::string_view section) {
    return std::any_of(file.Sections.begin(), file.Sections.end(),
                       [&](const IniLines::Section& s) { return SameName(s.Name, section); });
}

std::string_view UntilNul(std::string_view value) {
    return value.substr(0, value.find('\0'));
}

// The message for each of the first most lines, above the first section or in a section of
// that name, whose key is none of known (letter case aside).
std::vector<std::string> UnknownKeyLines(const IniLines& file, std::string_view section,
                                         const std::vector<std::string_view>& known,
                                         std::size_t most) {
    std::vector<std::string> lines;
    std::string names;
    for (const IniLines::Entry& entry : file.Entries) {
        if (lines.size() == most) break;
        if (!PlaceFor(file, entry, section)) continue;
        const bool isKnown = std::any_of(known.begin(), known.end(), [&](std::string_view key) {
            return SameName(key, entry.Key);
        });
        if (isKnown) continue;
        // Made once, at the first unknown key: a file with none needs no list.
        if (names.empty()) {
            for (const std::string_view key : known)
                names += (names.empty() ? "" : ", ") + std::string(key);
        }
        lines.push_back(TextOf(Text::UnknownKey,
                               {std::to_string(entry.Number), VisibleText(entry.Key), names}));
    }
    return lines;
}

}  // namespace

TIniFile::Found TIniFile::Parsed() const {
    platform::FileStamp stamp;
    // The stamp is taken before the contents: a write in between changes the stamp the next
    // read finds, so a newer text is never kept under a stamp that hides a later change.
    if (!platform::StampOfFile(FPath, stamp)) {
        FContents.reset();
        return {nullptr, Lack::File, {}};
    }
    if (FContents && stamp.Settled && FContents->Stamp.SameAs(stamp))
        return {&FContents->Lines, Lack::Nothing, {}};
    // Only a regular file is read, without waiting on it: opening a FIFO would wait for a
    // writer without end, and a device such as /dev/zero would be read without end.
    std::string bytes;
    std::string error;
    switch (platform::ReadRegularFile(FPath, kMaxFileBytes, bytes, error)) {
        case platform::RegularFileRead::Done:
            break;
        case platform::RegularFileRead::Missing:
            FContents.reset();
            return {nullptr, Lack::File, {}};
        case platform::RegularFileRead::NotRegular:
            error = TextOf(Text::SettingsNotAFile);
            [[fallthrough]];
        case platform::RegularFileRead::Failed:
            FContents.reset();
            return {nullptr, Lack::Reading, error};
        case platform::RegularFileRead::TooLarge:
            FContents.reset();
            return {nullptr, Lack::Reading,
                    TextOf(Text::SettingsTooLarge, {std::to_string(kMaxFileBytes)})};
    }
    FContents.emplace();
    FContents->Stamp = stamp;
    FContents->Text = IniTextToUtf8(bytes);
    FContents->Lines = ParseIniLines(FContents->Text);
    return {&FContents->Lines, Lack::Nothing, {}};
}

// Editors save by renaming the old file away or truncating it, so a file that was there a
// moment ago may be missing for an instant. Once the section has been read, its absence is
// never taken for "use the defaults": that would drop the password and the exclusion list.
// The lines' views point into the file's text, valid until the next read.
const IniLines* TIniFile::Look(std::string_view section) const {
    return Look(section, Parsed());
}

// The same from a look at the file just taken.
const IniLines* TIniFile::Look(std::string_view section, Found found) const {
    std::optional<std::chrono::steady_clock::time_point> deadline;  // from the first miss on
    const bool seenBefore =
        std::any_of(FSeenSections.begin(), FSeenSections.end(),
                    [&](const std::string& name) { return SameName(name, section); });
    for (;;) {
        if (found.Lines && HasSection(*found.Lines, section)) {
            if (!seenBefore) FSeenSections.emplace_back(section);
            return found.Lines;
        }
        if (!seenBefore) {
            // Only a missing file or section gives the defaults: a file that is there but
            // cannot be read holds settings that are not known.
            if (found.Missing == Lack::Reading) RaiseUnreadable(found);
            return nullptr;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!deadline) deadline = now + kReappearWait;
        if (now >= *deadline) {
            const Text message = found.Lines                   ? Text::SettingsSectionLost
                                 : found.Missing == Lack::File ? Text::SettingsFileLost
                                                               : Text::SettingsFileLostReading;
            throw TSettingsError(TextOf(message, {VisibleText(FPath), std::string(section)}));
        }
        std::this_thread::sleep_for(kReappearPoll);
        found = Parsed();
    }
}

void TIniFile::RaiseUnreadable(const Found& found) const {
    throw TSettingsError(
        TextOf(Text::SettingsFileUnreadable, {VisibleText(FPath), VisibleText(found.Reason)}));
}

void TIniFile::CheckReadable(std::string_view requiredSection) const {
    const Found found = Parsed();
    if (found.Missing == Lack::Reading) RaiseUnreadable(found);
    if (requiredSection.empty()) return;
    if (found.Missing == Lack::File)
        throw TSettingsError(TextOf(Text::SettingsFileMissing, {VisibleText(FPath)}));
    if (!HasSection(*found.Lines, requiredSection)) {
        throw TSettingsError(TextOf(Text::SettingsSectionMissing,
                                    {VisibleText(FPath), std::string(requiredSection)}));
    }
    // From now on its absence is never taken for "use the defaults".
    Look(requiredSection, found);
}

// The answer given before for the version of the file found, if any.
TIniFile::Answer* TIniFile::KnownAnswer(const Found& found, std::string_view section,
                                        std::string_view key) const {
    if (!found.Lines) return nullptr;
    // The newest first: a run asks again and again for the keys it came to last.
    auto& answers = FContents->Answers;
    for (auto answer = answers.rbegin(); answer != answers.rend(); ++answer) {
        if (answer->Key == key && answer->Section == section) return &*answer;
    }
    return nullptr;
}

// The answer for the version of the file whose lines are file, made at the first ask.
TIniFile::Answer& TIniFile::AnswerFor(const IniLines& file, std::string_view section,
                                      std::string_view key) const {
    if (Answer* known = KnownAnswer({&file, Lack::Nothing, {}}, section, key)) return *known;
    std::optional<std::string> value;
    if (const auto taken = TakenValue(file, section, key))
        value = CutToUtf16Units(UntilNul(*taken), kMaxValueUnits);
    return FContents->Answers.emplace_back(Answer{std::string(section), std::string(key), value});
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    return ReadString(section, key, defaultValue, Parsed());
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue, const Found& found) const {
    const Answer* answer = KnownAnswer(found, section, key);
    if (!answer) {
        const IniLines* file = Look(section, found);
        if (!file) return std::string(defaultValue);
        answer = &AnswerFor(*file, section, key);
    }
    return answer->Value ? *answer->Value : std::string(defaultValue);
}

std::string TIniFile::ReadCheckedString(std::string_view section, std::string_view key,
                                        const std::vector<std::string_view>& known,
                                        std::string_view defaultValue) const {
    const Found found = Parsed();
    CheckKeys(section, known, found);
    CheckPlacement(section, key, found);
    return ReadString(section, key, defaultValue, found);
}

namespace {

// The line a read of key takes, if any; a TSettingsError naming the line when the key also
// stands where no read takes it from.
std::optional<KeyLine> OnlyPlace(const IniLines& file, std::string_view section,
                                 std::string_view key) {
    std::optional<KeyLine> taken;
    for (const KeyLine& line : KeyLines(file, section, key)) {
        const std::string number = std::to_string(line.Number);
        switch (line.Where) {
            case Place::BeforeSections:
                throw TSettingsError(TextOf(Text::KeyAboveSections, {number, std::string(key)}));
            case Place::LaterSection:
                throw TSettingsError(TextOf(Text::KeyInRepeatedSection,
                                            {number, std::string(key), std::string(section)}));
            case Place::FirstSection:
                if (taken) {
                    throw TSettingsError(
                        TextOf(Text::KeyTwice, {number, std::string(key), std::string(section),
                                                std::to_string(taken->Number)}));
                }
                taken = line;
        }
    }
    return taken;
}

}  // namespace

std::string TIniFile::ReadWholeString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    const IniLines* file = Look(section);
    if (!file) return std::string(defaultValue);
    const std::optional<KeyLine> taken = OnlyPlace(*file, section, key);
    return taken ? std::string(taken->Value) : std::string(defaultValue);
}

void TIniFile::CheckPlacement(std::string_view section, std::string_view key) const {
    CheckPlacement(section, key, Parsed());
}

void TIniFile::CheckPlacement(std::string_view section, std::string_view key,
                              const Found& found) const {
    if (const Answer* answer = KnownAnswer(found, section, key); answer && answer->Placed) return;
    const IniLines* file = Look(section, found);
    if (!file) return;
    OnlyPlace(*file, section, key);
    AnswerFor(*file, section, key).Placed = true;
}

void TIniFile::CheckKeys(std::string_view section,
                         const std::vector<std::string_view>& known) const {
    CheckKeys(section, known, Parsed());
}

void TIniFile::CheckKeys(std::string_view section, const std::vector<std::string_view>& known,
                         const Found& found) const {
    if (found.Lines && FContents->KeysChecked && FContents->KeysChecked->Match(section, known))
        return;
    const IniLines* file = Look(section, found);
    if (!file) return;
    const std::vector<std::string> unknown = UnknownKeyLines(*file, section, known, 1);
    if (!unknown.empty()) throw TSettingsError(unknown.front());
    FContents->KeysChecked = KnownKeys{std::string(section), {known.begin(), known.end()}};
}

std::vector<std::string> TIniFile::UnknownKeys(std::string_view section,
                                               const std::vector<std::string_view>& known) const {
    const IniLines* file = Look(section);
    if (!file) return {};
    return UnknownKeyLines(*file, section, known, static_cast<std::size_t>(-1));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
    return IniInteger(ReadString(section, key, ""), defaultValue);
}

int32_t TIniFile::ReadStrictInteger(std::string_view section, std::string_view key,
                                    int32_t defaultValue) const {
    CheckPlacement(section, key);
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    if (const auto value = ParseIniInteger(text)) return *value;
    throw TSettingsError(TextOf(Text::NotAnInteger, {std::string(key), VisibleText(text)}));
}

std::optional<int32_t> ParseIniInteger(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    const auto value =
        ParseInteger(text, IntegerForms::DecimalOrHexadecimal, std::numeric_limits<int32_t>::min(),
                     std::numeric_limits<int32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

int32_t IniInteger(std::string_view text, int32_t defaultValue) {
    return ParseIniInteger(text).value_or(defaultValue);
}

}  // namespace kestrin::tool
