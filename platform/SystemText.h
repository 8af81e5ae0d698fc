// Text that the operating system hands out in its own narrow encoding, such as the reason in a
// socket error's message, made UTF-8 like all other text of the program.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::platform {

std::string SystemTextToUtf8(std::string_view systemText);

}  // namespace kestrin::platform
