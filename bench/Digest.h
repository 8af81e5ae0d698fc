/* A digest of what a reader took from a stream, shared by the C yardstick and the library's
 * driver, so that two readers can be shown to have read the same thing without printing
 * megabytes of it. A word at a time: it runs inside the timed loops of both, and must cost
 * little beside the reading. Plain C: the C client includes it too. */
#ifndef KESTRIN_BENCH_DIGEST_H
#define KESTRIN_BENCH_DIGEST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define DIGEST_START 0xcbf29ce484222325ULL

static inline uint64_t DigestNumber(uint64_t digest, int64_t value) {
    digest = (digest ^ (uint64_t)value) * 0x100000001b3ULL;
    return digest ^ (digest >> 32);
}

/* A text and its length, so that "ab","c" and "a","bc" differ. */
static inline uint64_t DigestText(uint64_t digest, const char* text, size_t size) {
    uint64_t word;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        memcpy(&word, text + at, 8);
        digest = DigestNumber(digest, (int64_t)word);
    }
    word = 0;
    memcpy(&word, text + at, size - at);
    return DigestNumber(DigestNumber(digest, (int64_t)word), (int64_t)size);
}

#endif
