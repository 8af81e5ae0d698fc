#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kestrin::platform {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& utf8Path, std::string_view bytes, std::string& error) {
    // Beside the target, so that the rename stays on one file system and is atomic there; the
    // name is unique, so a crashed run's leftover is never reused.
    std::vector<char> temporary(utf8Path.begin(), utf8Path.end());
    for (const char c : std::string_view(".XXXXXX")) temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp makes it 0600; the collector runs under an account of its own.
    bool done = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    done = ::close(fd) == 0 && done;
    if (done && ::rename(temporary.data(), utf8Path.c_str()) == 0) return true;
    error = std::strerror(done ? errno : writeErrno);
    ::unlink(temporary.data());
    return false;
}

}  // namespace kestrin::platform
