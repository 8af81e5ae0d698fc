/*
 * Tests the others-read bit of the mode stat reports, following links to their target.
 */
#include "FilePermissions.h"

#include <sys/stat.h>

namespace kestrin::platform {

bool ReadableByOthers(const std::string& utf8Path) {
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) return false;
    return (info.st_mode & S_IROTH) != 0;
}

}  // namespace kestrin::platform
