#include "Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "WideText.h"

namespace kestrin::platform {

namespace {

// Text goes out in the ANSI code page; characters it lacks become its default character.
std::string ToAnsi(std::string_view utf8) {
    const std::wstring wide = ToWide(utf8);
    if (wide.empty()) return {};
    const UINT codePage = GetACP();
    const int length = static_cast<int>(wide.size());
    const int n =
        WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, ansi.data(), n, nullptr, nullptr);
    return ansi;
}

// Binary mode, so that the CR LF we write is not turned into CR CR LF.
void EnsureBinaryStdout() {
    static const bool done = [] {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
        return true;
    }();
    (void)done;
}

void Write(std::string_view utf8) {
    EnsureBinaryStdout();
    const std::string bytes = ToAnsi(utf8);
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
