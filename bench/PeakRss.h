// The process's peak resident set size so far, in bytes; 0 where the system does not tell.
#pragma once

#include <cstddef>

namespace kestrin::bench {

std::size_t PeakRss();

}  // namespace kestrin::bench
