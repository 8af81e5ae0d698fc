#include "SharedLibrary.h"

#include <windows.h>

#include <system_error>

#include "SystemText.h"
#include "WideText.h"

namespace kestrin::platform {

std::intptr_t LoadSharedLibrary(const std::string& name, std::string& reason) {
    // Not the working folder: a library of that name placed there must not be taken.
    HMODULE library =
        ::LoadLibraryExW(ToWide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) {
        const DWORD error = ::GetLastError();
        reason = SystemTextToUtf8(std::system_category().message(static_cast<int>(error)));
        return 0;
    }
    return reinterpret_cast<std::intptr_t>(library);
}

void* SharedLibraryFunction(std::intptr_t library, const char* name) {
    // A function's address travels as void*, as dlsym hands it out.
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

}  // namespace kestrin::platform
