/*
 * Fills the function table with the addresses of the libcurl linked into the program and runs
 * libcurl's global setup, both in the constructor of one static object. LibcurlMissing and Libcurl
 * both go through that object, so whichever is called first does the work and later calls only
 * read the result.
 */
#include "query/Libcurl.h"

namespace kestrin {

namespace {

struct LinkedLibcurl {
    LinkedLibcurl() {
// Expands to one assignment per listed function, such as Functions.curl_easy_init =
// &::curl_easy_init, so a function added to the header's list is filled in here too.
#define KESTRIN_LIBCURL_TAKE(name) Functions.name = &::name;
        KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_LIBCURL_TAKE)
#undef KESTRIN_LIBCURL_TAKE
        const CURLcode setup = curl_global_init(CURL_GLOBAL_DEFAULT);
        // The table is already filled at this point, so a non-empty Missing is the only sign of a
        // failed setup; callers have to ask LibcurlMissing() first.
        if (setup != CURLE_OK)
            Missing = std::string("libcurl: curl_global_init: ") + curl_easy_strerror(setup);
    }
    LibcurlFunctions Functions;
    std::string Missing;
};

const LinkedLibcurl& Linked() {
    // Built at the first call, once even if several threads arrive together: the others wait until
    // the constructor is done. The references handed out point into this object.
    static const LinkedLibcurl linked;
    return linked;
}

}  // namespace

const std::string& LibcurlMissing() {
    return Linked().Missing;
}

const LibcurlFunctions& Libcurl() {
    return Linked().Functions;
}

}  // namespace kestrin
