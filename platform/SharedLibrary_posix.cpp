#include "SharedLibrary.h"

#include <dlfcn.h>

namespace kestrin::platform {

std::intptr_t LoadSharedLibrary(const std::string& name, std::string& reason) {
    // Its symbols stay its own: nothing else of the process binds to them by chance.
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        reason = error ? error : name;
        return 0;
    }
    return reinterpret_cast<std::intptr_t>(library);
}

void* SharedLibraryFunction(std::intptr_t library, const char* name) {
    return ::dlsym(reinterpret_cast<void*>(library), name);
}

}  // namespace kestrin::platform
