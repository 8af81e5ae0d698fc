#include "File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif
#include <algorithm>

#include <cerrno>
#include <ctime>
#include <limits>
#include <system_error>

#include "SystemText.h"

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

namespace {

RegularFileRead Failure(int code, std::string& error) {
    if (code == ENOENT || code == ENOTDIR) return RegularFileRead::Missing;
    error = SystemTextToUtf8(std::generic_category().message(code));
    return RegularFileRead::Failed;
}

// Up to limit bytes of fd; false on a read error, with errno telling which.
bool ReadAtMost(int fd, size_t limit, std::string& contents) {
    char buffer[16384];
    while (contents.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - contents.size()));
        if (n > 0) {
            contents.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& utf8Path, size_t maxSize, std::string& contents,
                                std::string& error) {
    // Looked at before the open, which alone lets a FIFO's waiting writer through or acts on a
    // device; what was opened is checked again below.
    if (struct stat target{}; ::stat(utf8Path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return RegularFileRead::NotRegular;
    // Non-blocking: opening a FIFO that has no writer returns at once instead of waiting for one.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failure(errno, error);
    contents.clear();
    // One byte past the bound tells a file that grew while it was read.
    const size_t readLimit = std::max(maxSize, maxSize + 1);
    struct stat info {};
    RegularFileRead result = RegularFileRead::Done;
    if (::fstat(fd, &info) != 0) {
        result = Failure(errno, error);
    } else if (!S_ISREG(info.st_mode)) {
        result = RegularFileRead::NotRegular;
    } else if (static_cast<unsigned long long>(info.st_size) > maxSize) {
        result = RegularFileRead::TooLarge;
    } else if (!ReadAtMost(fd, readLimit, contents)) {
        result = Failure(errno, error);
    } else if (contents.size() > maxSize) {
        result = RegularFileRead::TooLarge;
    }
    ::close(fd);
    return result;
}

namespace {

// Nanoseconds since the epoch, held at the largest value from the year 2262 on, where the
// count leaves a signed 64-bit integer.
long long Nanoseconds(const timespec& time) {
    constexpr long long Billion = 1000000000LL;
    constexpr long long Limit = std::numeric_limits<long long>::max();
    if (time.tv_sec >= Limit / Billion) return Limit;
    if (time.tv_sec <= -(Limit / Billion)) return -Limit;
    return static_cast<long long>(time.tv_sec) * Billion + time.tv_nsec;
}

}  // namespace

bool StampOfFile(const std::string& utf8Path, FileStamp& stamp) {
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) return false;
    constexpr long long Billion = 1000000000LL;
    stamp.Id = static_cast<unsigned long long>(info.st_ino) ^
               (static_cast<unsigned long long>(info.st_dev) << 40);
    stamp.Size = static_cast<unsigned long long>(info.st_size);
    stamp.Modified = Nanoseconds(info.st_mtim);
    stamp.Changed = Nanoseconds(info.st_ctim);
    // Kernels stamp files from a clock that advances in steps of a few milliseconds.
    constexpr long long SettleTime = Billion / 10;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long current = Nanoseconds(now);
    stamp.Settled = std::max(stamp.Modified, stamp.Changed) < current - SettleTime;
    return true;
}

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    // POSIX has no share modes; the file is simply ours while it is open.
    return std::fopen(utf8Path.c_str(), "w+b");
}

namespace {

// Why an open of the path failed: NotRegular when what it names is no regular file (a FIFO
// without a reader fails with ENXIO, a folder with EISDIR), errno kept for Failed.
AppendOpen RefusedOpen(const std::string& utf8Path) {
    const int error = errno;
    struct stat target {};
    if (::stat(utf8Path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return AppendOpen::NotRegular;
    errno = error;
    return AppendOpen::Failed;
}

// The kernel's own interfaces call their entries regular files, but a write there sets what it
// names: "--log /proc/sys/kernel/core_pattern" run as root would put the traffic into the
// kernel's settings.
bool IsRegularFile(const struct stat& info, const struct statfs* system) {
    if (!S_ISREG(info.st_mode)) return false;
#ifdef __linux__
    if (system) {
        switch (static_cast<unsigned long>(system->f_type)) {
            case PROC_SUPER_MAGIC:
            case SYSFS_MAGIC:
            case DEBUGFS_MAGIC:
            case TRACEFS_MAGIC:
            case SECURITYFS_MAGIC:
            case CGROUP_SUPER_MAGIC:
            case CGROUP2_SUPER_MAGIC:
            case BPF_FS_MAGIC:
            case EFIVARFS_MAGIC:
                return false;
            default:
                break;
        }
    }
#else
    (void)system;
#endif
    return true;
}

// What the path names now, without opening it: an open alone acts on a FIFO (its reader sees
// a writer come and go) or a device (a watchdog starts, a tape rewinds).
bool NamesSomethingElse(const std::string& utf8Path) {
    struct stat target {};
    if (::stat(utf8Path.c_str(), &target) != 0) return false;
#ifdef __linux__
    struct statfs system {};
    return !IsRegularFile(target, ::statfs(utf8Path.c_str(), &system) == 0 ? &system : nullptr);
#else
    return !IsRegularFile(target, nullptr);
#endif
}

bool OpenedSomethingElse(int fd, const struct stat& opened) {
#ifdef __linux__
    struct statfs system {};
    return !IsRegularFile(opened, ::fstatfs(fd, &system) == 0 ? &system : nullptr);
#else
    (void)fd;
    return !IsRegularFile(opened, nullptr);
#endif
}

AppendOpen ClosedWith(int fd, AppendOpen result) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

}  // namespace

AppendOpen OpenOwnerOnlyForAppend(const std::string& utf8Path, std::FILE*& file) {
    // Non-blocking for the open: a FIFO without a reader fails instead of waiting.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (NamesSomethingElse(utf8Path)) return AppendOpen::NotRegular;
    int fd = -1;
    bool created = false;
    // Created here, or opened as it is: the two steps, so that only a file made here is
    // narrowed to its owner (another's file keeps what it has).
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = ::open(utf8Path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(utf8Path.c_str(), flags);
        if (fd < 0 && errno != ENOENT) return RefusedOpen(utf8Path);
    }
    if (fd < 0) return AppendOpen::Failed;
    // What was opened decides, not what the path named a moment before: it may have been
    // swapped since.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return ClosedWith(fd, AppendOpen::Failed);
    if (OpenedSomethingElse(fd, opened)) return ClosedWith(fd, AppendOpen::NotRegular);
    // A umask that takes even the owner's bits must not leave a log nobody can read.
    if (created && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return ClosedWith(fd, AppendOpen::Failed);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = ::fdopen(fd, "ab");
    return file ? AppendOpen::Done : ClosedWith(fd, AppendOpen::Failed);
}

bool SameExistingFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    struct stat a {};
    struct stat b {};
    return ::stat(utf8PathA.c_str(), &a) == 0 && ::stat(utf8PathB.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NamesTheConsole(const std::string& utf8Path) {
    struct stat target {};
    if (::stat(utf8Path.c_str(), &target) != 0) return false;
    if (S_ISCHR(target.st_mode)) {
#ifdef __linux__
        // Told by the device's number, never by an open: an open alone starts a watchdog or
        // rewinds a tape. Terminals (the virtual consoles and serial lines, /dev/tty and
        // /dev/console, pseudo-terminals old and new); any other device is refused later as no
        // regular file, unopened too.
        const unsigned kind = major(target.st_rdev);
        return kind == 3 || kind == 4 || kind == 5 || (kind >= 136 && kind <= 143);
#else
        // Opened without blocking and without becoming the controlling terminal.
        const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool terminal = ::isatty(fd) == 1;
        ::close(fd);
        return terminal;
#endif
    }
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat console {};
        if (::fstat(stream, &console) == 0 && console.st_dev == target.st_dev &&
            console.st_ino == target.st_ino)
            return true;
    }
    return false;
}

}  // namespace kestrin::platform
