#include "ExecutablePath.h"

#include <windows.h>

#include <string>
#include <vector>

#include "WideText.h"

namespace kestrin::platform {

namespace {

// The path the module was loaded from, as Windows reports it for this process.
std::wstring ModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);  // truncated: the path is longer than the buffer
    }
}

// The file's real path, with symbolic links resolved, so that a link to dornick.exe reads the
// settings beside the program itself; the path unchanged when Windows cannot tell.
std::wstring FinalPath(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (n == 0 || n >= buffer.size()) return path;
    std::wstring final(buffer.data(), n);
    // "\\?\C:\..." and "\\?\UNC\server\share\..." are the long forms of the usual paths.
    if (final.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + final.substr(8);
    if (final.starts_with(L"\\\\?\\")) return final.substr(4);
    return final;
}

}  // namespace

std::string ExecutableDirectory() {
    const std::wstring module = ModulePath();
    if (module.empty()) return {};
    const std::wstring path = FinalPath(module);
    const auto cut = path.find_last_of(L"\\:");
    return cut == std::wstring::npos ? std::string() : ToUtf8(path.substr(0, cut + 1));
}

}  // namespace kestrin::platform
