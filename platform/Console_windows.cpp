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

DWORD TextTarget = STD_OUTPUT_HANDLE;

void WriteTo(DWORD which, std::string_view utf8) {
    const HANDLE out = GetStdHandle(which);
    // Without a standard output (started detached) there is nowhere to write to.
    if (out == nullptr || out == INVALID_HANDLE_VALUE || utf8.empty()) return;
    const std::wstring wide = ToWide(utf8);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteToConsole(out, wide);
    } else {
        WriteToFile(out, wide);
    }
}

void Write(std::string_view utf8) {
    WriteTo(TextTarget, utf8);
}

}  // namespace

// Windows raises no signal for a closed pipe: WriteFile fails, and Write gives up quietly.
void PrepareConsole() {}

void WriteProgress(std::string_view utf8) {
    Write(utf8);
}

void ConsoleToStandardError() {
    TextTarget = STD_ERROR_HANDLE;
}

// The bytes as they are, whether standard output is a console or not: a program reads them.
void WriteDocument(std::string_view bytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() < 0x10000 ? bytes.size() : 0x10000);
        DWORD written = 0;
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

void WriteErrorLine(std::string_view utf8) {
    WriteTo(STD_ERROR_HANDLE, std::string(utf8) + "\r\n");
}

void WriteLine(std::string_view utf8) {
    std::string line(utf8);
    line += "\r\n";
    Write(line);
}

}  // namespace kestrin::platform
