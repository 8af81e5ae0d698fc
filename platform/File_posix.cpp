#include "File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrin::platform {

// Plain system calls: the settings file is read once for every value the run asks for.
bool ReadWholeFile(const std::string& utf8Path, std::string& contents) {
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    contents.clear();
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            contents.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    // POSIX has no share modes; the file is simply ours while it is open.
    return std::fopen(utf8Path.c_str(), "w+b");
}

}  // namespace kestrin::platform
