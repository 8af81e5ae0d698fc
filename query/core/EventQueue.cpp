#include "query/core/EventQueue.h"

namespace kestrin {

namespace {
// Lines taken are dropped from the front once they are this many bytes and half the block.
constexpr size_t Compacted = 64 * 1024;
}  // namespace

void EventQueue::Push(std::string_view line) {
    if (FBegin >= Compacted && FBegin >= FBytes.size() / 2) {
        FBytes.erase(0, FBegin);
        FBegin = 0;
        FLengths.erase(FLengths.begin(), FLengths.begin() + static_cast<std::ptrdiff_t>(FFirst));
        FFirst = 0;
    }
    FBytes.append(line);
    FLengths.push_back(line.size());
}

void EventQueue::Pop() noexcept {
    FBegin += FLengths[FFirst++];
    if (Empty()) {
        FBytes.clear();
        FBegin = 0;
        FLengths.clear();
        FFirst = 0;
    }
}

}  // namespace kestrin
