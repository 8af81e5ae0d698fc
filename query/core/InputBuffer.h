// Received bytes not taken yet, in one growing block: reads go to its free end, the
// conversation takes from its front.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace kestrin {

class InputBuffer {
  public:
    static constexpr size_t Chunk = 64 * 1024;

    std::string_view Buffered() const noexcept { return {FBytes.data() + FBegin, FEnd - FBegin}; }
    bool Empty() const noexcept { return FBegin == FEnd; }
    void Consume(size_t count) noexcept {
        count = std::min(count, FEnd - FBegin);
        FBegin += count;
        FConsumed += count;
    }
    // Bytes consumed since the start: what stands at the front is the same while it is.
    size_t Consumed() const noexcept { return FConsumed; }
    void Append(std::string_view bytes) {
        const std::span<char> room = Room(bytes.size());
        std::copy(bytes.begin(), bytes.end(), room.begin());
        Commit(bytes.size());
    }

    // Room for at least half a chunk (and at least wanted bytes) at the free end, made by
    // moving or growing. It grows by half of what it holds at least, so that taking in much
    // without consuming costs linear time.
    std::span<char> Room(size_t wanted = Chunk / 2) {
        if (FBegin == FEnd) FBegin = FEnd = 0;
        wanted = std::max(wanted, Chunk / 2);
        if (FBytes.size() - FEnd < wanted && FBegin > 0) {
            std::copy(FBytes.begin() + static_cast<std::ptrdiff_t>(FBegin),
                      FBytes.begin() + static_cast<std::ptrdiff_t>(FEnd), FBytes.begin());
            FEnd -= FBegin;
            FBegin = 0;
        }
        if (FBytes.size() - FEnd < wanted)
            FBytes.resize(FBytes.size() + std::max({Chunk, FBytes.size() / 2, wanted}));
        return {FBytes.data() + FEnd, FBytes.size() - FEnd};
    }
    void Commit(size_t count) noexcept { FEnd += count; }

  private:
    std::vector<char> FBytes;  // grown at the first read
    size_t FBegin = 0;
    size_t FEnd = 0;
    size_t FConsumed = 0;
};

}  // namespace kestrin
