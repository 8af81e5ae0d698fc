// Opening files by UTF-8 path (wide paths on Windows).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kestrin::platform {

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& utf8Path, std::string& contents);

// How ReadRegularFile went.
enum class RegularFileRead { Done, Missing, NotRegular, TooLarge, Failed };

// Reads a whole regular file of at most maxSize bytes. Never waits on what is no regular file
// (a FIFO without a writer, a device, a folder): that is NotRegular, on POSIX found before it
// is opened. Missing when the path names nothing; on Failed, error holds the system's reason
// (UTF-8).
RegularFileRead ReadRegularFile(const std::string& utf8Path, std::size_t maxSize,
                                std::string& contents, std::string& error);

// What identifies one version of a file's contents: when any field changes, the file may have
// been written.
struct FileStamp {
    unsigned long long Id = 0;  // inode (or file index) and device
    unsigned long long Size = 0;
    long long Modified = 0;  // nanoseconds or system ticks
    long long Changed = 0;
    // Written long enough ago that a further write would show in the times: file systems keep
    // them in coarse steps, so two writes within one step can leave the same stamp.
    bool Settled = false;

    bool SameAs(const FileStamp& o) const {
        return Id == o.Id && Size == o.Size && Modified == o.Modified && Changed == o.Changed;
    }
};

// The stamp of an existing file; false when it cannot be read.
bool StampOfFile(const std::string& utf8Path, FileStamp& stamp);

// Creates the file or truncates it to empty, opened for reading and writing and, where the
// system allows it, shared with no other opener. nullptr on failure.
std::FILE* CreateExclusiveFile(const std::string& utf8Path);

// Opens the file for appending, shared with no other writer where the system allows it, and
// creates it when it is missing, readable and writable by its owner alone (0600 on POSIX
// whatever the umask; on Windows a protected access list naming the current user alone). An
// existing file keeps its contents and its permissions. Only a regular file is taken (on
// Windows a disk file): a FIFO, a socket, a device, a folder or (on Linux) an entry of the
// kernel's own file systems such as /proc is NotRegular, found without waiting on it, since
// writes to a FIFO whose reader stopped would block without end. On POSIX what the path names
// is found before it is opened, and what was opened is checked again. On Failed, errno is
// set. file is set only on Done.
enum class AppendOpen { Done, NotRegular, Failed };
AppendOpen OpenOwnerOnlyForAppend(const std::string& utf8Path, std::FILE*& file);

// Whether the path names where this process's console goes: a terminal (a console on
// Windows), or the very file its standard output or standard error is (a pipe, a log). A
// null device is neither. On Linux a device is never opened for this: its number tells.
bool NamesTheConsole(const std::string& utf8Path);

// Whether both paths name one existing file (the same inode, or file index on its volume),
// however they are written.
bool SameExistingFile(const std::string& utf8PathA, const std::string& utf8PathB);

}  // namespace kestrin::platform
