#include "tool/SecretFile.h"

#include "platform/File.h"
#include "text/Ascii.h"
#include "tool/SettingsError.h"
#include "tool/Texts.h"

namespace kestrin::tool {

std::optional<std::string_view> SecretOfFile(std::string_view bytes) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    // Blanks at either end are trimmed as from a value written in the settings: the same
    // password must not work one way and fail the other.
    const std::string_view line = TrimBlanks(bytes.substr(0, bytes.find_first_of("\r\n")));
    if (line.empty()) return std::nullopt;
    return line;
}

std::string ReadSecretFile(const std::string& path, std::string_view key) {
    std::string bytes;
    std::string error;
    const std::vector<std::string> names = {VisibleText(path), std::string(key)};
    switch (platform::ReadRegularFile(path, kMaxSecretFileBytes, bytes, error)) {
        case platform::RegularFileRead::Done:
            break;
        case platform::RegularFileRead::Missing:
            throw TSettingsError(TextOf(Text::NamedFileMissing, names));
        case platform::RegularFileRead::NotRegular:
            error = TextOf(Text::SettingsNotAFile);
            [[fallthrough]];
        case platform::RegularFileRead::Failed:
            throw TSettingsError(
                TextOf(Text::NamedFileUnreadable, {names[0], names[1], VisibleText(error)}));
        case platform::RegularFileRead::TooLarge:
            throw TSettingsError(
                TextOf(Text::NamedFileUnreadable,
                       {names[0], names[1],
                        TextOf(Text::SettingsTooLarge, {std::to_string(kMaxSecretFileBytes)})}));
    }
    const std::optional<std::string_view> secret = SecretOfFile(bytes);
    if (!secret) throw TSettingsError(TextOf(Text::SecretFileEmpty, names));
    return std::string(*secret);
}

}  // namespace kestrin::tool
