// The heap bytes in use, counted where every allocation ends up: replacements of the C
// library's malloc family, which forward to the system's own. Unlike a count of operator new,
// it sees what is allocated with malloc and grown with realloc (a reply's bytes). Sizes are the
// blocks' usable sizes, a little above what was asked for. For glibc (Linux) only.
#include "bench/CountingAllocator.h"

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace kestrin::bench::heap {

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);
using AlignedFunction = void* (*)(std::size_t, std::size_t);
using PosixAlignedFunction = int (*)(void**, std::size_t, std::size_t);

MallocFunction gMalloc;
CallocFunction gCalloc;
ReallocFunction gRealloc;
FreeFunction gFree;
AlignedFunction gAlignedAlloc;
AlignedFunction gMemalign;
PosixAlignedFunction gPosixMemalign;

std::atomic<long long> gInUse{0};
std::atomic<long long> gPeak{0};

// dlsym itself allocates before the system's functions are known: from here, never freed.
alignas(std::max_align_t) char gEarly[64 * 1024];
std::atomic<std::size_t> gEarlyUsed{0};

bool IsEarly(const void* p) {
    return p >= gEarly && p < gEarly + sizeof gEarly;
}

void* EarlyBlock(std::size_t size) {
    const std::size_t rounded =
        (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::size_t at = gEarlyUsed.fetch_add(rounded);
    return at + rounded <= sizeof gEarly ? gEarly + at : nullptr;
}

void Resolve() {
    static thread_local bool resolving = false;
    if (gMalloc || resolving) return;
    resolving = true;
    gCalloc = reinterpret_cast<CallocFunction>(dlsym(RTLD_NEXT, "calloc"));
    gRealloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
    gFree = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    gAlignedAlloc = reinterpret_cast<AlignedFunction>(dlsym(RTLD_NEXT, "aligned_alloc"));
    gMemalign = reinterpret_cast<AlignedFunction>(dlsym(RTLD_NEXT, "memalign"));
    gPosixMemalign = reinterpret_cast<PosixAlignedFunction>(dlsym(RTLD_NEXT, "posix_memalign"));
    gMalloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
    resolving = false;
}

void Add(long long bytes) {
    const long long now = gInUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Counted(void* p) {
    if (p) Add(static_cast<long long>(malloc_usable_size(p)));
    return p;
}

void Uncount(void* p) {
    if (p)
        gInUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

std::size_t InUse() {
    return static_cast<std::size_t>(gInUse.load());
}

std::size_t Peak() {
    return static_cast<std::size_t>(gPeak.load());
}

void ResetPeak() {
    gPeak.store(gInUse.load());
}

}  // namespace kestrin::bench::heap

using namespace kestrin::bench::heap;

extern "C" {

void* malloc(std::size_t size) {
    Resolve();
    return gMalloc ? Counted(gMalloc(size)) : EarlyBlock(size);
}

void* calloc(std::size_t count, std::size_t size) {
    Resolve();
    // Early blocks are zero: nothing was ever written to them.
    return gCalloc ? Counted(gCalloc(count, size)) : EarlyBlock(count * size);
}

void* realloc(void* p, std::size_t size) {
    Resolve();
    if (IsEarly(p)) {
        void* moved = malloc(size);
        if (moved)
            std::memcpy(
                moved, p,
                std::min<std::size_t>(size, gEarly + sizeof gEarly - static_cast<char*>(p)));
        return moved;
    }
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* grown = gRealloc(p, size);
    if (!grown) return nullptr;  // the old block stands as it was
    gInUse.fetch_sub(before, std::memory_order_relaxed);
    return Counted(grown);
}

void free(void* p) {
    if (!p || IsEarly(p)) return;
    Uncount(p);
    gFree(p);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Resolve();
    return Counted(gAlignedAlloc(alignment, size));
}

void* memalign(std::size_t alignment, std::size_t size) {
    Resolve();
    return Counted(gMemalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Resolve();
    const int result = gPosixMemalign(out, alignment, size);
    if (result == 0) Counted(*out);
    return result;
}

}  // extern "C"
