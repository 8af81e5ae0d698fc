#include "File.h"

#include <fstream>
#include <iterator>

namespace kestrin::platform {

bool ReadWholeFile(const std::string& utf8Path, std::string& contents) {
    std::ifstream in(utf8Path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    // POSIX has no share modes; the file is simply ours while it is open.
    return std::fopen(utf8Path.c_str(), "w+b");
}

}  // namespace kestrin::platform
