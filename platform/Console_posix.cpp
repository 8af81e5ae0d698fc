#include "Console.h"

#include <cstdio>
#include <string>

namespace kestrin::platform {

namespace {

// UTF-8 is the narrow encoding here, so the bytes go out unchanged.
void Write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void WriteProgress(std::string_view utf8) {
    Write(utf8);
}

void WriteLine(std::string_view utf8) {
    std::string line(utf8);
    line += "\r\n";
    Write(line);
}

}  // namespace kestrin::platform
