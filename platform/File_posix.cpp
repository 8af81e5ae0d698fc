#include "File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <ctime>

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

bool StampOfFile(const std::string& utf8Path, FileStamp& stamp) {
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) return false;
    constexpr long long Billion = 1000000000LL;
    stamp.Id = static_cast<unsigned long long>(info.st_ino) ^
               (static_cast<unsigned long long>(info.st_dev) << 40);
    stamp.Size = static_cast<unsigned long long>(info.st_size);
    stamp.Modified = info.st_mtim.tv_sec * Billion + info.st_mtim.tv_nsec;
    stamp.Changed = info.st_ctim.tv_sec * Billion + info.st_ctim.tv_nsec;
    // Kernels stamp files from a clock that advances in steps of a few milliseconds.
    constexpr long long SettleTime = Billion / 10;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long current = now.tv_sec * Billion + now.tv_nsec;
    stamp.Settled = current - std::max(stamp.Modified, stamp.Changed) > SettleTime;
    return true;
}

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    // POSIX has no share modes; the file is simply ours while it is open.
    return std::fopen(utf8Path.c_str(), "w+b");
}

}  // namespace kestrin::platform
