// libcurl's functions as the WebQuery connection calls them: through one table. Where libcurl
// is a shared library of the system, it is loaded when the first HTTP(S) connection is made,
// not at the start of every program built on the client: with the thirty libraries it needs,
// it costs each start milliseconds, and most connections are raw TCP. A libcurl linked in
// statically (the Windows build) fills the table at once. The table's fields carry libcurl's
// own names.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kestrin {

// Every libcurl function the client calls, once.
#define KESTRIN_LIBCURL_FUNCTIONS(X) \
    X(curl_easy_cleanup)             \
    X(curl_easy_getinfo)             \
    X(curl_easy_init)                \
    X(curl_easy_setopt)              \
    X(curl_easy_strerror)            \
    X(curl_global_init)              \
    X(curl_multi_add_handle)         \
    X(curl_multi_cleanup)            \
    X(curl_multi_info_read)          \
    X(curl_multi_init)               \
    X(curl_multi_perform)            \
    X(curl_multi_poll)               \
    X(curl_multi_remove_handle)      \
    X(curl_multi_wait)               \
    X(curl_slist_append)             \
    X(curl_slist_free_all)

struct LibcurlFunctions {
#define KESTRIN_LIBCURL_POINTER(name) decltype(&::name) name = nullptr;
    KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_LIBCURL_POINTER)
#undef KESTRIN_LIBCURL_POINTER
};

// Why libcurl cannot be had (its file's name and the system's reason, or why it could not be
// set up), empty when it is there. The first call loads it and calls curl_global_init; safe
// from any thread.
const std::string& LibcurlMissing();

// The functions; loaded at the first call. Called only once LibcurlMissing() is empty.
const LibcurlFunctions& Libcurl();

}  // namespace kestrin
