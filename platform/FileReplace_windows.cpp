#include "FileReplace.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "SystemText.h"
#include "WideText.h"

namespace kestrin::platform {

namespace {

bool Fail(std::string& error) {
    const DWORD code = GetLastError();
    error = SystemTextToUtf8(std::system_category().message(static_cast<int>(code)));
    return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& utf8Path, std::string_view bytes, std::string& error) {
    // Beside the target, so that the move stays on one volume; named after this process, and
    // made only when no such file is there.
    const std::wstring target = ToWide(utf8Path);
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(error);
    bool done = true;
    while (done && !bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() < 0x10000 ? bytes.size() : 0x10000);
        DWORD written = 0;
        done = WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
        bytes.remove_prefix(written);
    }
    done = done && FlushFileBuffers(file);
    if (!done) Fail(error);
    CloseHandle(file);
    // The replacing move: a plain rename refuses a target that exists.
    if (done && MoveFileExW(temporary.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (done) Fail(error);
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace kestrin::platform
