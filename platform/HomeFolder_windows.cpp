/*
 * Asks the shell for the profile folder and returns the known_hosts path below it as UTF-8.
 */
#include "HomeFolder.h"

#include <windows.h>
// shlobj.h needs the declarations of windows.h first.
#include <shlobj.h>

#include "WideText.h"

namespace kestrin::platform {

std::string AccountKnownHostsPath() {
    PWSTR profile = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile))) return {};
    // Copied first, so the shell's buffer is already freed at both returns below.
    std::wstring path = profile;
    ::CoTaskMemFree(profile);
    if (path.empty()) return {};
    if (path.back() != L'\\') path += L'\\';
    return ToUtf8(path + L".ssh\\known_hosts");
}

}  // namespace kestrin::platform
