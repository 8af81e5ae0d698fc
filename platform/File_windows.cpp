#include "File.h"

#include <share.h>
#include <stdio.h>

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

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    return _wfsopen(ToWide(utf8Path).c_str(), L"w+b", _SH_DENYRW);
}

}  // namespace kestrin::platform
