// Text conversions at the Windows API edge: UTF-8 inside the program, UTF-16 for the API,
// a code page's bytes where the system wants narrow text.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::platform {

// Invalid UTF-8 comes out as U+FFFD.
std::wstring ToWide(std::string_view utf8);

// Bytes in the given code page (CP_ACP, 1252, ...), as UTF-16.
std::wstring ToWide(std::string_view bytes, unsigned codePage);

// Text in the given code page; characters it lacks become the code page's default character.
std::string FromWide(std::wstring_view wide, unsigned codePage);

std::string ToUtf8(std::wstring_view wide);

}  // namespace kestrin::platform
