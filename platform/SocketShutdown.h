// Ending a connection's traffic both ways from another thread, without closing its handle: a
// read or a write blocked on it in the thread that owns it returns at once, and the handle
// stays that thread's to close.
#pragma once

#include <cstdint>

namespace kestrin::platform {

void ShutDownSocket(std::intptr_t socket) noexcept;

}  // namespace kestrin::platform
