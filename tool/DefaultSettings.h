// Where dornick looks for its settings when no --config names a file.
#pragma once

#include <string>

namespace kestrin::tool {

// "dornick.ini" in executableFolder (the folder of the program's real file, ending with its
// separator), unless that folder is installedBindir, the folder the build was configured to
// install the program into: an installed copy reads installedConfig, where the install put the
// settings. An empty installedBindir (a build for Windows, unpacked anywhere) never matches.
std::string DefaultSettingsPath(const std::string& executableFolder,
                                const std::string& installedBindir,
                                const std::string& installedConfig);

}  // namespace kestrin::tool
