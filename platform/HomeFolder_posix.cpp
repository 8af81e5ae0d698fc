/*
 * Looks up the real user's entry in the account database and appends the known_hosts path to its
 * folder.
 */
#include "HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kestrin::platform {

std::string AccountKnownHostsPath() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, and 16384 bytes serve then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || !*found->pw_dir)
        return {};
    std::string home = found->pw_dir;
    if (home.back() != '/') home += '/';
    return home + ".ssh/known_hosts";
}

}  // namespace kestrin::platform
