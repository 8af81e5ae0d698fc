/* A digest of what a reader took from a stream (FNV-1a, 64 bits), shared by the C yardstick and
 * the library's driver, so that two readers can be shown to have read the same thing without
 * printing megabytes of it. Plain C: the C client includes it too. */
#ifndef KESTRIN_BENCH_DIGEST_H
#define KESTRIN_BENCH_DIGEST_H

#include <stddef.h>
#include <stdint.h>

#define DIGEST_START 0xcbf29ce484222325ULL

static inline uint64_t DigestBytes(uint64_t digest, const void* bytes, size_t size) {
    const unsigned char* p = (const unsigned char*)bytes;
    for (size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 0x100000001b3ULL;
    return digest;
}

/* A text and its end, so that "ab","c" and "a","bc" differ. */
static inline uint64_t DigestText(uint64_t digest, const char* text, size_t size) {
    return DigestBytes(DigestBytes(digest, text, size), "", 1);
}

static inline uint64_t DigestNumber(uint64_t digest, int64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)((uint64_t)value >> (8 * i));
    return DigestBytes(digest, bytes, sizeof bytes);
}

#endif
