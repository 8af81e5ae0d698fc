/*
 * Reads the /proc/self/exe link into a growing buffer and cuts the path after its last slash.
 */
#include "ExecutablePath.h"

#include <unistd.h>

#include <vector>

namespace kestrin::platform {

std::string ExecutableDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink truncates silently and adds no terminator, so a completely filled buffer may
        // hold only part of the path.
        if (static_cast<size_t>(n) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<size_t>(n));
            const auto slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);  // the link may be longer than PATH_MAX on some systems
    }
}

}  // namespace kestrin::platform
