// A reply's bytes in one block of memory that grows with realloc: the system grows a big block
// in place (Linux moves its pages rather than its bytes), so a big reply is received straight
// into it and never copied into a bigger block, and its memory never stands twice at once.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrin {

class ReplyBytes {
  public:
    ReplyBytes() noexcept = default;
    explicit ReplyBytes(std::string_view bytes);
    ~ReplyBytes();
    ReplyBytes(ReplyBytes&& other) noexcept;
    ReplyBytes& operator=(ReplyBytes&& other) noexcept;
    ReplyBytes(const ReplyBytes&) = delete;
    ReplyBytes& operator=(const ReplyBytes&) = delete;

    std::string_view View() const noexcept { return {FData, FSize}; }
    size_t Size() const noexcept { return FSize; }
    size_t Capacity() const noexcept { return FCapacity; }
    bool Empty() const noexcept { return FSize == 0; }
    void Clear() noexcept { FSize = 0; }

    // The free room after the bytes, at least wanted bytes of it (std::bad_alloc when the
    // system has none). It grows by half of what it holds at least, so that a reply taken in
    // piece by piece costs linear time.
    std::span<char> Room(size_t wanted);
    // count bytes written into the room belong to the reply.
    void Commit(size_t count) noexcept { FSize += count; }
    void Append(std::string_view bytes);
    // Gives back the room after the bytes to the system, all but kept bytes of it.
    void ShrinkToFit(size_t kept = 0) noexcept;

  private:
    void Reserve(size_t capacity);

    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

}  // namespace kestrin
