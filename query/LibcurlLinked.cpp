#include "query/Libcurl.h"

namespace kestrin {

namespace {

// The headers' version is checked as the program is built; the check at the start holds the
// library to the same rule as a loaded one.
struct LinkedLibcurl {
    LinkedLibcurl() {
#define KESTRIN_LIBCURL_TAKE(name) Functions.name = &::name;
        KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_LIBCURL_TAKE)
#undef KESTRIN_LIBCURL_TAKE
        State.Found = LibcurlTooOld(Functions);
        if (!State.Found.empty()) return;
        const CURLcode setup = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (setup != CURLE_OK)
            State.Missing = std::string("libcurl: curl_global_init: ") + curl_easy_strerror(setup);
    }
    LibcurlFunctions Functions;
    LibraryState State{"libcurl", "", "", LibcurlOldestText};
};

const LinkedLibcurl& Linked() {
    static const LinkedLibcurl linked;
    return linked;
}

}  // namespace

const LibraryState& LibcurlState() {
    return Linked().State;
}

const LibcurlFunctions& Libcurl() {
    return Linked().Functions;
}

}  // namespace kestrin
