/*
 * Replaces the global operator new and delete so that a program can read how many bytes it holds
 * and the most it has held. The new operators go through Allocate, which stores the requested size
 * in front of the block and adds it to a shared atomic total; the delete operators go through
 * Release, which reads that size back, subtracts it and frees the block. Both have to be given the
 * same alignment for a block, because it decides where the underlying memory starts.
 */
#include "bench/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kestrin::bench::heap {

namespace {

std::atomic<std::size_t> gInUse{0};
std::atomic<std::size_t> gPeak{0};

// Every block carries its size just before the address handed out; the header is as wide as
// the block's alignment, so the address stays aligned.
std::size_t HeaderFor(std::size_t alignment) {
    return alignment > alignof(std::max_align_t) ? alignment : alignof(std::max_align_t);
}

// A failed exchange reloads peak, so the loop ends once this thread has stored its total or
// another has stored one at least as high: with now 300 and peak 200, another thread's 350 makes
// the exchange fail and the loop stop.
void Count(std::size_t size) {
    const std::size_t now = gInUse.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
    const std::size_t header = HeaderFor(alignment);
    // Room for the header and the block, rounded up to a multiple of the header as aligned_alloc
    // asks: size 100 with header 64 gives 227 / 64 * 64 = 192.
    const std::size_t total = (size + header + header - 1) / header * header;
    void* raw = header == alignof(std::max_align_t) ? std::malloc(total)
                                                    : std::aligned_alloc(header, total);
    if (!raw) return nullptr;
    char* block = static_cast<char*>(raw) + header;
    *reinterpret_cast<std::size_t*>(block - sizeof(std::size_t)) = size;
    Count(size);
    return block;
}

void Release(void* p, std::size_t alignment) noexcept {
    if (!p) return;
    char* block = static_cast<char*>(p);
    gInUse.fetch_sub(*reinterpret_cast<std::size_t*>(block - sizeof(std::size_t)),
                     std::memory_order_relaxed);
    std::free(block - HeaderFor(alignment));
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    // operator new must return a non-null address even for zero bytes, so such a request is served
    // and counted as one byte.
    void* p = Allocate(size == 0 ? 1 : size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

std::size_t InUse() {
    return gInUse.load();
}

std::size_t Peak() {
    return gPeak.load();
}

void ResetPeak() {
    // The peak restarts from what is still held, not from zero.
    gPeak.store(gInUse.load());
}

}  // namespace kestrin::bench::heap

using kestrin::bench::heap::AllocateOrThrow;
using kestrin::bench::heap::Release;
constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t n) {
    return AllocateOrThrow(n, kPlain);
}
void* operator new[](std::size_t n) {
    return AllocateOrThrow(n, kPlain);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return kestrin::bench::heap::Allocate(n == 0 ? 1 : n, kPlain);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return kestrin::bench::heap::Allocate(n == 0 ? 1 : n, kPlain);
}

void operator delete(void* p) noexcept {
    Release(p, kPlain);
}
void operator delete[](void* p) noexcept {
    Release(p, kPlain);
}
// The size passed in is not needed, since the header already holds it.
void operator delete(void* p, std::size_t) noexcept {
    Release(p, kPlain);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p, kPlain);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p, kPlain);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p, kPlain);
}
void operator delete(void* p, std::align_val_t a) noexcept {
    Release(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
    Release(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
    Release(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
    Release(p, static_cast<std::size_t>(a));
}
