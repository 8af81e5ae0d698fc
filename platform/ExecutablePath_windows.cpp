#include "ExecutablePath.h"

#include <windows.h>

#include <vector>

#include "WideText.h"

namespace kestrin::platform {

std::string ExecutableDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            const auto cut = path.find_last_of(L"\\:");
            return cut == std::wstring::npos ? std::string() : ToUtf8(path.substr(0, cut + 1));
        }
        buffer.resize(buffer.size() * 2);  // truncated: the path is longer than the buffer
    }
}

}  // namespace kestrin::platform
