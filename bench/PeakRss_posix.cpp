/*
 * Reads the peak resident size from getrusage and converts it to bytes, as the unit differs
 * between systems.
 */
#include <sys/resource.h>

#include "bench/PeakRss.h"

namespace kestrin::bench {

std::size_t PeakRss() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
#if defined(__APPLE__)
    return static_cast<std::size_t>(usage.ru_maxrss);  // bytes there
#else
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
#endif
}

}  // namespace kestrin::bench
