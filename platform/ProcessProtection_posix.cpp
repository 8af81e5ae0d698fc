#include "ProcessProtection.h"

#include <sys/resource.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace kestrin::platform {

void ProtectProcessMemory() {
    // No core file at all, whatever the kernel's pattern: a limit of zero also stops
    // systemd-coredump from storing one.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
    // Not dumpable: no core either, and ptrace and /proc/PID/mem are closed to processes of the
    // same account that lack CAP_SYS_PTRACE.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace kestrin::platform
