/*
 * Asks Windows for the process's memory counters and returns the peak working set in bytes.
 */
#include <psapi.h>
#include <windows.h>

#include "bench/PeakRss.h"

namespace kestrin::bench {

std::size_t PeakRss() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace kestrin::bench
