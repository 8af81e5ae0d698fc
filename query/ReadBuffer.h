// Received bytes not consumed yet, in one growing block: reads go to its free end, the client
// consumes from its front.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrin {

class ReadBuffer {
  public:
    static constexpr size_t Chunk = 64 * 1024;

    std::string_view Buffered() const noexcept { return {FBytes.data() + FBegin, FEnd - FBegin}; }
    void Consume(size_t count) noexcept { FBegin += std::min(count, FEnd - FBegin); }
    // Bytes taken out elsewhere go back before those held.
    void PutBack(std::string_view bytes) {
        if (bytes.empty()) return;
        if (FBegin < bytes.size()) {
            const std::vector<char> held(FBytes.begin() + static_cast<std::ptrdiff_t>(FBegin),
                                         FBytes.begin() + static_cast<std::ptrdiff_t>(FEnd));
            FBytes.assign(bytes.begin(), bytes.end());
            FBytes.insert(FBytes.end(), held.begin(), held.end());
            FBegin = 0;
            FEnd = FBytes.size();
            FBytes.resize(std::max(FEnd, Chunk));
            return;
        }
        FBegin -= bytes.size();
        std::copy(bytes.begin(), bytes.end(), FBytes.begin() + static_cast<std::ptrdiff_t>(FBegin));
    }

    // Room for at least half a chunk at the free end, made by moving or growing. It grows by
    // half of what it holds at least, so that taking in much without consuming costs linear
    // time.
    char* Space() {
        if (FBegin == FEnd) FBegin = FEnd = 0;
        if (FBytes.size() - FEnd < Chunk / 2 && FBegin > 0) {
            std::copy(FBytes.begin() + static_cast<std::ptrdiff_t>(FBegin),
                      FBytes.begin() + static_cast<std::ptrdiff_t>(FEnd), FBytes.begin());
            FEnd -= FBegin;
            FBegin = 0;
        }
        if (FBytes.size() - FEnd < Chunk / 2)
            FBytes.resize(FBytes.size() + std::max(Chunk, FBytes.size() / 2));
        return FBytes.data() + FEnd;
    }
    size_t SpaceSize() const noexcept { return FBytes.size() - FEnd; }
    void Commit(size_t count) noexcept { FEnd += count; }

  private:
    std::vector<char> FBytes = std::vector<char>(Chunk);
    size_t FBegin = 0;
    size_t FEnd = 0;
};

}  // namespace kestrin
