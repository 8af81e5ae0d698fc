// Counts the heap bytes in use, through replacements of the global operator new and delete
// (linked only into the program that measures memory).
#pragma once

#include <cstddef>

namespace kestrin::bench::heap {

std::size_t InUse();
// The most bytes in use at once since the last ResetPeak().
std::size_t Peak();
void ResetPeak();

}  // namespace kestrin::bench::heap
