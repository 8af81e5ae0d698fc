// Loaded by dornick in place of libssh in the end-to-end tests (through the redirection of
// tests/file_redirect_preload.cpp, Linux only). Linked to the real libssh, it leaves every
// function to it but three: ssh_options_set refuses the option KESTRIN_STANDIN_REFUSE names (its
// number), as an older libssh refuses one it does not know, and ssh_version reports the version
// KESTRIN_STANDIN_VERSION names ("0.9.8") in place of its own. With KESTRIN_STANDIN_NO_SOCKET
// set, ssh_get_fd names no socket, as for a session that lost its own.
#include <libssh/libssh.h>

#include <cstdio>
#include <cstdlib>

#include "standin_real.h"

extern "C" {

int ssh_options_set(ssh_session session, enum ssh_options_e option, const void* value) {
    static auto* const real =
        RealFunction<decltype(::ssh_options_set)>(KESTRIN_REAL_LIBSSH, "ssh_options_set");
    const char* refused = std::getenv("KESTRIN_STANDIN_REFUSE");
    if (refused && std::atoi(refused) == static_cast<int>(option)) return SSH_ERROR;
    return real(session, option, value);
}

const char* ssh_version(int wanted) {
    static auto* const real =
        RealFunction<decltype(::ssh_version)>(KESTRIN_REAL_LIBSSH, "ssh_version");
    const char* reported = std::getenv("KESTRIN_STANDIN_VERSION");
    if (!reported) return real(wanted);
    int major = 0, minor = 0, patch = 0;
    std::sscanf(reported, "%d.%d.%d", &major, &minor, &patch);
    return wanted <= SSH_VERSION_INT(major, minor, patch) ? reported : nullptr;
}

socket_t ssh_get_fd(ssh_session session) {
    static auto* const real =
        RealFunction<decltype(::ssh_get_fd)>(KESTRIN_REAL_LIBSSH, "ssh_get_fd");
    if (std::getenv("KESTRIN_STANDIN_NO_SOCKET")) return SSH_INVALID_SOCKET;
    return real(session);
}

}  // extern "C"
