// UTF-8 <-> UTF-16 at the Windows API edge.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::platform {

std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);

}  // namespace kestrin::platform
