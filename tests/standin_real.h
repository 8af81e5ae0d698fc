// For the stand-in libraries of the end-to-end tests: a function of the real library, loaded
// by its full path (its name would be redirected to the stand-in again). A stand-in without
// the real library ends the run at once rather than pass for it.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

template <class Function>
Function* RealFunction(const char* library, const char* name) {
    void* const real = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    void* const function = real ? dlsym(real, name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "stand-in: %s: %s\n", library, name);
        std::abort();
    }
    return reinterpret_cast<Function*>(function);
}
