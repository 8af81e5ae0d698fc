#include "Console.h"

#include <windows.h>

#include <string>

#include "WideText.h"

namespace kestrin::platform {

namespace {

// A real console shows UTF-16 as it is, whatever its code page (often the OEM one, where the
// ANSI bytes of "ö" would show as another character).
void WriteToConsole(HANDLE console, const std::wstring& wide) {
    const wchar_t* data = wide.data();
    size_t left = wide.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left < 0x4000 ? left : 0x4000);
        DWORD written = 0;
        if (!WriteConsoleW(console, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        left -= written;
    }
}

// Redirected output (a pipe, a file a scheduler keeps) gets the ANSI code page's bytes;
// characters it lacks become its default character. Written straight to the handle, so no
// C runtime text mode can turn CR LF into CR CR LF and nothing waits in a buffer.
void WriteToFile(HANDLE file, const std::wstring& wide) {
    const std::string bytes = FromWide(wide, GetACP());
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left < 0x10000 ? left : 0x10000);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        left -= written;
    }
}

void Write(std::string_view utf8) {
    static const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    static const bool isConsole = [] {
        DWORD mode = 0;
        return GetConsoleMode(out, &mode) != 0;
    }();
    // Without a standard output (started detached) there is nowhere to write to.
    if (out == nullptr || out == INVALID_HANDLE_VALUE || utf8.empty()) return;
    const std::wstring wide = ToWide(utf8);
    if (isConsole) {
        WriteToConsole(out, wide);
    } else {
        WriteToFile(out, wide);
    }
}

}  // namespace

// Windows raises no signal for a closed pipe: WriteFile fails, and Write gives up quietly.
void PrepareConsole() {}

void WriteProgress(std::string_view utf8) {
    Write(utf8);
}

void WriteLine(std::string_view utf8) {
    std::string line(utf8);
    line += "\r\n";
    Write(line);
}

}  // namespace kestrin::platform
