#include "query/core/ReplyBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kestrin {

ReplyBytes::ReplyBytes(std::string_view bytes) {
    Append(bytes);
}

ReplyBytes::~ReplyBytes() {
    std::free(FData);
}

ReplyBytes::ReplyBytes(ReplyBytes&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

ReplyBytes& ReplyBytes::operator=(ReplyBytes&& other) noexcept {
    if (this != &other) {
        std::free(FData);
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
}

std::span<char> ReplyBytes::Room(size_t wanted) {
    if (FCapacity - FSize < wanted) Reserve(FSize + std::max(wanted, FCapacity / 2));
    return {FData + FSize, FCapacity - FSize};
}

void ReplyBytes::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(Room(bytes.size()).data(), bytes.data(), bytes.size());
    FSize += bytes.size();
}

void ReplyBytes::ShrinkToFit(size_t kept) noexcept {
    const size_t wanted = FSize + kept;
    if (wanted >= FCapacity) return;
    if (wanted == 0) {
        std::free(FData);
        FData = nullptr;
        FCapacity = 0;
        return;
    }
    // A block that cannot shrink stays as it is.
    if (void* smaller = std::realloc(FData, wanted)) {
        FData = static_cast<char*>(smaller);
        FCapacity = wanted;
    }
}

void ReplyBytes::Reserve(size_t capacity) {
    if (FSize == 0) {
        // Nothing to keep: a new block, rather than a copy of the old one's stale bytes.
        std::free(FData);
        FData = nullptr;
        FCapacity = 0;
    }
    void* grown = std::realloc(FData, capacity);
    if (!grown) throw std::bad_alloc();
    FData = static_cast<char*>(grown);
    FCapacity = capacity;
}

}  // namespace kestrin
