// Preloaded into dornick by the end-to-end tests (LD_PRELOAD, Linux only): a file named in
// KESTRIN_REDIRECT, one "FROM=TO" a line, is opened as TO instead. So a test shows what a run
// does with files it must not write, such as /etc/ssh/ssh_known_hosts, without touching them.
// It covers the calls through which dornick and libssh open files: fopen, open and access; and
// dlopen, through which the client loads libssh and libcurl (a library redirected to a file
// that is not there is a machine without it).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The file to open for path: its redirection's target, or path itself.
const char* Redirected(const char* path) {
    thread_local std::string target;
    const char* redirect = std::getenv("KESTRIN_REDIRECT");
    if (!path || !redirect) return path;
    for (std::string_view rest = redirect; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || line.substr(0, equals) != path) continue;
        target = line.substr(equals + 1);
        return target.c_str();
    }
    return path;
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

FILE* fopen(const char* path, const char* mode) {
    static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
    return next(Redirected(path), mode);
}

int open(const char* path, int flags, ...) {
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    // The mode is passed only when the flags create a file.
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return next(Redirected(path), flags, mode);
}

int access(const char* path, int how) {
    static const auto next = Next<int (*)(const char*, int)>("access");
    return next(Redirected(path), how);
}

void* dlopen(const char* file, int mode) {
    static const auto next = Next<void* (*)(const char*, int)>("dlopen");
    return next(Redirected(file), mode);
}

}  // extern "C"
