// Opening files by UTF-8 path (wide paths on Windows).
#pragma once

#include <cstdio>
#include <string>

namespace kestrin::platform {

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& utf8Path, std::string& contents);

// Creates the file or truncates it to empty, opened for reading and writing and, where the
// system allows it, shared with no other opener. nullptr on failure.
std::FILE* CreateExclusiveFile(const std::string& utf8Path);

}  // namespace kestrin::platform
