/*
 * Picks the settings path by comparing folder names as text, without asking the file system.
 */
#include "tool/DefaultSettings.h"

#include <string_view>

namespace kestrin::tool {

namespace {

// "/usr/bin/" and "/usr/bin" name one folder.
std::string_view WithoutEndSeparators(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    // The root "/" keeps its only character.
    return folder;
}

}  // namespace

std::string DefaultSettingsPath(const std::string& executableFolder,
                                const std::string& installedBindir,
                                const std::string& installedConfig) {
    if (!installedBindir.empty() &&
        WithoutEndSeparators(executableFolder) == WithoutEndSeparators(installedBindir))
        return installedConfig;
    // Plain joining relies on the final separator: "/opt/x/" gives "/opt/x/dornick.ini".
    return executableFolder + "dornick.ini";
}

}  // namespace kestrin::tool
