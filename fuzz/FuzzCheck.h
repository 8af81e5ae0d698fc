// Helpers shared by the fuzz targets: a check that survives NDEBUG, and cutting the input into
// length-prefixed pieces so that seed files stay readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestrin::fuzz {

// A failed property is a finding: print it and abort, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The first byte gives a length, the piece is that many of the following bytes (fewer when the
// input ends first); both are removed from data.
inline std::string_view TakePrefixed(std::string_view& data) {
    if (data.empty()) return {};
    const size_t length = static_cast<unsigned char>(data.front());
    data.remove_prefix(1);
    const std::string_view piece = data.substr(0, length);
    data.remove_prefix(piece.size());
    return piece;
}

inline uint8_t TakeByte(std::string_view& data) {
    if (data.empty()) return 0;
    const auto byte = static_cast<uint8_t>(data.front());
    data.remove_prefix(1);
    return byte;
}

}  // namespace kestrin::fuzz
