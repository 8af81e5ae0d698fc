#include "SystemText.h"

#include <windows.h>

#include "WideText.h"

namespace kestrin::platform {

// Narrow system messages (FormatMessageA, which Asio uses) are in the ANSI code page: a French
// "refusée" arrives as E9, which read as UTF-8 would print as "?". FormatMessage ends its texts
// with a line break, which inside a message would only show written out.
std::string SystemTextToUtf8(std::string_view systemText) {
    while (!systemText.empty() && (systemText.back() == '\n' || systemText.back() == '\r'))
        systemText.remove_suffix(1);
    return ToUtf8(ToWide(systemText, CP_ACP));
}

}  // namespace kestrin::platform
