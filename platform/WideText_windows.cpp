#include "WideText.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace kestrin::platform {

namespace {

// The API counts in int; longer texts are not ours to convert.
int ApiLength(size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long to convert");
    return static_cast<int>(size);
}

}  // namespace

std::wstring ToWide(std::string_view bytes, unsigned codePage) {
    if (bytes.empty()) return {};
    const int length = ApiLength(bytes.size());
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), n);
    return wide;
}

std::wstring ToWide(std::string_view utf8) {
    return ToWide(utf8, CP_UTF8);
}

std::string FromWide(std::wstring_view wide, unsigned codePage) {
    if (wide.empty()) return {};
    const int length = ApiLength(wide.size());
    // UTF-8 and UTF-7 refuse a default character; the others take the code page's own.
    const int n =
        WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::string ToUtf8(std::wstring_view wide) {
    return FromWide(wide, CP_UTF8);
}

}  // namespace kestrin::platform
