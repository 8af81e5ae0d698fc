// libcurl's functions as the WebQuery connection calls them: through one table. Where libcurl
// is a shared library of the system, it is loaded when the first HTTP(S) connection is made,
// not at the start of every program built on the client: with the thirty libraries it needs,
// it costs each start milliseconds, and most connections are raw TCP. A libcurl linked in
// statically (the Windows build) fills the table at once. The table's fields carry libcurl's
// own names.
#pragma once

#include <curl/curl.h>

#include "query/transport/LibraryState.h"

namespace kestrin {

// The oldest libcurl the client works with: CURLOPT_PROTOCOLS_STR and
// CURLOPT_REDIR_PROTOCOLS_STR came with 7.85.0 (CURLOPT_PREREQFUNCTION, which checks the pin,
// with 7.80.0).
inline constexpr unsigned int LibcurlOldest = 0x075500;
inline constexpr const char* LibcurlOldestText = "7.85.0";
static_assert(LIBCURL_VERSION_NUM >= LibcurlOldest, "libcurl's headers are older than 7.85.0");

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
    X(curl_multi_strerror)           \
    X(curl_multi_wait)               \
    X(curl_slist_append)             \
    X(curl_slist_free_all)           \
    X(curl_version_info)

struct LibcurlFunctions {
    KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_FUNCTION_FIELD)

    template <class Visit>
    void EachByName(Visit&& visit) {
        KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_FUNCTION_BY_NAME)
    }
};

// The table, filled from the library loaded or linked in (LibcurlLoaded.cpp, LibcurlLinked.cpp)
// and set up, at the first call; safe from any thread.
const LibraryTable<LibcurlFunctions>& LibcurlTable();

// Whether libcurl can be had. The first call loads it, checks its version and calls
// curl_global_init.
inline const LibraryState& LibcurlState() {
    return LibcurlTable().State;
}

// The functions. Called only once LibcurlState() finds it usable.
inline const LibcurlFunctions& Libcurl() {
    return LibcurlTable().Functions;
}

// The filled table held to the oldest version and set up (libcurl's global setup, once before
// any handle is made), what fails noted in its state: a linked libcurl is held to the same rule
// as a loaded one.
inline LibraryTable<LibcurlFunctions> SetUpLibcurl(LibraryTable<LibcurlFunctions> table) {
    const LibcurlFunctions& functions = table.Functions;
    if (!table.State.Missing.empty()) return table;
    const curl_version_info_data* info = functions.curl_version_info(CURLVERSION_NOW);
    if (!info || info->version_num < LibcurlOldest) {
        table.State.Found = info && info->version ? info->version : "?";
        return table;
    }
    const CURLcode setup = functions.curl_global_init(CURL_GLOBAL_DEFAULT);
    if (setup != CURLE_OK)
        table.State.Missing =
            table.State.Name + ": curl_global_init: " + functions.curl_easy_strerror(setup);
    return table;
}

}  // namespace kestrin
