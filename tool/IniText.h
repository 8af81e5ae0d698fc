// The text of a settings file, whatever encoding an editor saved it in, as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::tool {

// UTF-8 (a byte-order mark is dropped); UTF-16 LE or BE when the file starts with its
// byte-order mark, as Notepad's "Unicode" saves it; otherwise, when the bytes are not UTF-8,
// the system's ANSI code page, as Windows' own reader takes such a file. What still cannot be
// read becomes U+FFFD.
std::string IniTextToUtf8(std::string_view fileBytes);

}  // namespace kestrin::tool
