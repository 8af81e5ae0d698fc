// Event lines waiting to be taken, in one block of memory: a stream of events costs no
// allocation per line while it passes through the queue, and a long queue holds lines, not the
// many small strings of their events.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

class EventQueue {
  public:
    bool Empty() const noexcept { return FFirst == FLengths.size(); }
    size_t Size() const noexcept { return FLengths.size() - FFirst; }
    void Push(std::string_view line);
    // The oldest line; valid until the next Push or Pop.
    std::string_view Front() const noexcept { return {FBytes.data() + FBegin, FLengths[FFirst]}; }
    void Pop() noexcept;

  private:
    std::string FBytes;
    size_t FBegin = 0;  // where the oldest line begins in FBytes
    std::vector<size_t> FLengths;
    size_t FFirst = 0;  // the oldest line's entry in FLengths
};

}  // namespace kestrin
