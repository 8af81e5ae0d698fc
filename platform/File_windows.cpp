#include "File.h"

#include <share.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>

#include "WideText.h"

namespace kestrin::platform {

bool ReadWholeFile(const std::string& utf8Path, std::string& contents) {
    std::FILE* file = _wfopen(ToWide(utf8Path).c_str(), L"rb");
    if (!file) return false;
    contents.clear();
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool StampOfFile(const std::string& utf8Path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(ToWide(utf8Path).c_str(), GetFileExInfoStandard, &info)) return false;
    const auto join = [](DWORD high, DWORD low) {
        return static_cast<unsigned long long>(high) << 32 | low;
    };
    stamp.Id = 0;
    stamp.Size = join(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.Modified = static_cast<long long>(
        join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    stamp.Changed = static_cast<long long>(
        join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
    // File times count 100 ns ticks, but NTFS and FAT update them in coarser steps.
    constexpr long long SettleTicks = 1000000;  // 100 ms
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto current = static_cast<long long>(join(now.dwHighDateTime, now.dwLowDateTime));
    stamp.Settled = current - std::max(stamp.Modified, stamp.Changed) > SettleTicks;
    return true;
}

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    return _wfsopen(ToWide(utf8Path).c_str(), L"w+b", _SH_DENYRW);
}

}  // namespace kestrin::platform
