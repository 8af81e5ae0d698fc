#include "ProcessProtection.h"

#include <sys/resource.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace kestrin::platform {

bool ProtectProcessMemory() {
    bool held = true;
    // No core file at all, whatever the kernel's pattern: a limit of zero also stops
    // systemd-coredump from storing one.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0) held = false;
#ifdef __linux__
    // Not dumpable: no core either, and ptrace and /proc/PID/mem are closed to processes of the
    // same account that lack CAP_SYS_PTRACE.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) held = false;
#endif
    return held;
}

}  // namespace kestrin::platform
