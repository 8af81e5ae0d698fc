#include "SystemText.h"

#include <windows.h>

#include "WideText.h"

namespace kestrin::platform {

// Narrow system messages (FormatMessageA, which Asio uses) are in the ANSI code page: a French
// "refusée" arrives as E9, which read as UTF-8 would print as "?".
std::string SystemTextToUtf8(std::string_view systemText) {
    return ToUtf8(ToWide(systemText, CP_ACP));
}

}  // namespace kestrin::platform
