/*
 * Opens, reads, stamps and compares files named by UTF-8 paths, which are widened for the system
 * on the way in. Reading and appending first open a handle and then ask the handle what it is, so
 * that pipes, devices and folders are refused by what was really opened. Failures leave by two
 * routes: ReadRegularFile turns the last Windows error into a result and a text, while
 * OpenOwnerOnlyForAppend turns it into errno. Two paths or handles count as one file when volume
 * serial number and file index agree. No state is kept between calls.
 */
#include "File.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "WideText.h"

namespace kestrin::platform {

// A path may name a named pipe (\\.\pipe\NAME) that another account serves: opened with the
// default quality of service, its server could act as the user running dornick. Files ignore
// this; a pipe is refused either way.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS;

// contents keeps its old value when the open fails, but after a read error it holds the part read
// so far.
bool ReadWholeFile(const std::string& utf8Path, std::string& contents) {
    std::FILE* file = _wfopen(ToWide(utf8Path).c_str(), L"rb");
    if (!file) return false;
    contents.clear();
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, n);
    // fread returns 0 at the end and on an error alike; only the stream's error flag tells them
    // apart, and it must be asked before fclose.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

namespace {

// unique_ptr skips the deleter for null alone, while CreateFileW reports failure as
// INVALID_HANDLE_VALUE, so that value has to be ruled out before a handle is wrapped.
struct HandleClose {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

// Widened before the shift, since a 32-bit value cannot be shifted by 32. High 1 and low 5 give
// 4294967301.
unsigned long long Join(DWORD high, DWORD low) {
    return static_cast<unsigned long long>(high) << 32 | low;
}

// Missing leaves error untouched; the text is made for Failed alone.
RegularFileRead Failure(DWORD code, std::string& error) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return RegularFileRead::Missing;
    // The system allocates the text and stores its address here, hence the cast of a pointer to a
    // pointer below and the LocalFree. If no text is found, this stays null and length is 0.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    // System messages end in a full stop and a line break, which would split the line they are
    // quoted in: "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    error = message.empty() ? "Fehler " + std::to_string(code) : ToUtf8(message);
    return RegularFileRead::Failed;
}

// Up to limit bytes of file; false on a read error, with GetLastError telling which.
bool ReadAtMost(HANDLE file, size_t limit, std::string& contents) {
    char buffer[16384];
    // What contents already holds counts towards limit, so the caller empties it first. With a
    // limit of 20000, a long file is read as 16384 and then 3616 bytes.
    while (contents.size() < limit) {
        const auto want = static_cast<DWORD>(std::min(sizeof buffer, limit - contents.size()));
        DWORD n = 0;
        if (!ReadFile(file, buffer, want, &n, nullptr)) return false;
        if (n == 0) return true;
        contents.append(buffer, n);
    }
    return true;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& utf8Path, size_t maxSize, std::string& contents,
                                std::string& error) {
    // Backup semantics open a folder too, so that it is told apart from a file that cannot be
    // opened.
    HANDLE opened =
        CreateFileW(ToWide(utf8Path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return Failure(GetLastError(), error);
    // Closes the file on every return below. The GetLastError calls in those returns run before
    // this destructor, so closing cannot replace the code they report.
    const Handle file(opened);
    contents.clear();
    // One byte past the bound tells a file that grew while it was read.
    const size_t readLimit = std::max(maxSize, maxSize + 1);
    BY_HANDLE_FILE_INFORMATION info{};
    // Pipes and devices (NUL, CON) are not of the disk type.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return RegularFileRead::NotRegular;
    if (!GetFileInformationByHandle(file.get(), &info)) return Failure(GetLastError(), error);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return RegularFileRead::NotRegular;
    // A file already too large is turned away before a byte of it is read.
    if (Join(info.nFileSizeHigh, info.nFileSizeLow) > maxSize) return RegularFileRead::TooLarge;
    if (!ReadAtMost(file.get(), readLimit, contents)) return Failure(GetLastError(), error);
    return contents.size() > maxSize ? RegularFileRead::TooLarge : RegularFileRead::Done;
}

bool StampOfFile(const std::string& utf8Path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(ToWide(utf8Path).c_str(), GetFileExInfoStandard, &info)) return false;
    // The attribute query gives no file index, so Id is constant here and a comparison rests on
    // the size and the two times.
    stamp.Id = 0;
    stamp.Size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.Modified = static_cast<long long>(
        Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    stamp.Changed = static_cast<long long>(
        Join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
    // File times count 100 ns ticks, but NTFS and FAT update them in coarser steps.
    constexpr long long SettleTicks = 1000000;  // 100 ms
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto current = static_cast<long long>(Join(now.dwHighDateTime, now.dwLowDateTime));
    // A write 50 ms ago is 500000 ticks back and not settled. A time ahead of the clock gives a
    // negative difference, which is not settled either.
    stamp.Settled = current - std::max(stamp.Modified, stamp.Changed) > SettleTicks;
    return true;
}

std::FILE* CreateExclusiveFile(const std::string& utf8Path) {
    // Other opens, for reading or writing, are refused until this stream is closed.
    return _wfsopen(ToWide(utf8Path).c_str(), L"w+b", _SH_DENYRW);
}

namespace {

// errno for the last Windows error, for messages made with strerror.
void SetErrnoFromLastError() {
    // Has to run straight after the failed call, before another one replaces the last error.
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            errno = ENOMEM;
            break;
        default:
            errno = EIO;
    }
}

// An access list that grants the current user everything and nobody else anything, protected
// from the folder's inherited entries.
class OwnerOnlyAccess {
  public:
    bool Make() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
        DWORD size = 0;
        // This first call is expected to fail: it only reports the size needed, and a size left at
        // 0 is caught below.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        FUser.resize(size);
        const bool read =
            size > 0 && GetTokenInformation(token, TokenUser, FUser.data(), size, &size);
        CloseHandle(token);
        if (!read) return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(FUser.data())->User.Sid;
        // Room for the header and one entry with its SID. A SID of five sub-authorities takes 28
        // bytes, so 8 + 12 + 28 = 48.
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        FAcl.resize(aclSize);
        auto* acl = reinterpret_cast<PACL>(FAcl.data());
        // The chain stops at the first call that fails, leaving its error for the caller to read.
        return InitializeAcl(acl, aclSize, ACL_REVISION) &&
               AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
               InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&FDescriptor, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&FDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    SECURITY_ATTRIBUTES Attributes() {
        // The final FALSE keeps child processes from inheriting the handle.
        return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &FDescriptor, FALSE};
    }

  private:
    std::vector<unsigned char> FUser;
    std::vector<unsigned char> FAcl;
    SECURITY_DESCRIPTOR FDescriptor{};
};

}  // namespace

AppendOpen OpenOwnerOnlyForAppend(const std::string& utf8Path, std::FILE*& file) {
    OwnerOnlyAccess access;
    if (!access.Make()) {
        SetErrnoFromLastError();
        return AppendOpen::Failed;
    }
    // The access list applies only when the file is created here.
    SECURITY_ATTRIBUTES attributes = access.Attributes();
    const std::wstring path = ToWide(utf8Path);
    // Sharing for reading alone lets others follow the log, while a second writer gets a sharing
    // violation, which becomes EACCES.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | kNoImpersonation, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Set before the attributes are looked up, since that call may replace the last error. The
        // lookup is needed because, without backup semantics, a folder fails to open just like a
        // file that is denied.
        SetErrnoFromLastError();
        const DWORD attributesFound = GetFileAttributesW(path.c_str());
        const bool folder = attributesFound != INVALID_FILE_ATTRIBUTES &&
                            (attributesFound & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return folder ? AppendOpen::NotRegular : AppendOpen::Failed;
    }
    // A named pipe whose reader stopped would block every write; a device is no log either.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return AppendOpen::NotRegular;
    }
    // On success the descriptor owns the handle, and the stream made below owns the descriptor. So
    // a failure here calls CloseHandle, a later one _close, and never both.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        errno = EIO;
        return AppendOpen::Failed;
    }
    file = _fdopen(fd, "ab");
    if (file) return AppendOpen::Done;
    _close(fd);
    return AppendOpen::Failed;
}

bool SameExistingFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    const auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Asking for attributes alone needs no access to the data, so a file that another program
        // holds open unshared can still be identified.
        const HANDLE handle =
            CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    // A file index is unique only within its volume, so the serial number has to match as well. A
    // path that cannot be opened equals nothing, not even itself.
    return identify(utf8PathA, a) && identify(utf8PathB, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

namespace {

// Works on handles already open, as the standard streams are; if either cannot be queried, they
// count as different.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

bool NamesTheConsole(const std::string& utf8Path) {
    const HANDLE handle =
        CreateFileW(ToWide(utf8Path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    // NUL is of the character type too, but GetConsoleMode succeeds for a console alone.
    bool console = GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE standard = GetStdHandle(stream);
        // A process without a console may have null here. The standard handles belong to the
        // process and are left open; only the one opened above is closed.
        if (!console && standard && standard != INVALID_HANDLE_VALUE)
            console = SameFile(handle, standard);
    }
    CloseHandle(handle);
    return console;
}

}  // namespace kestrin::platform
