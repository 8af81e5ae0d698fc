#include <string>

#include "platform/SharedLibrary.h"
#include "query/Libcurl.h"

namespace kestrin {

namespace {

struct LoadedLibcurl {
    LibcurlFunctions Functions;
    LibraryState State{KESTRIN_LIBCURL_SONAME, "", "", LibcurlOldestText};
};

// The library by the name it was built against (its soname), every function of the table, its
// version, and libcurl's global setup, done once before any handle is made.
LoadedLibcurl Load() {
    LoadedLibcurl loaded;
    platform::LoadedLibrary library(KESTRIN_LIBCURL_SONAME);
#define KESTRIN_LIBCURL_TAKE(name) library.Take(#name, loaded.Functions.name);
    KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_LIBCURL_TAKE)
#undef KESTRIN_LIBCURL_TAKE
    loaded.State.Missing = library.Missing();
    if (!loaded.State.Missing.empty()) return loaded;
    loaded.State.Found = LibcurlTooOld(loaded.Functions);
    if (!loaded.State.Found.empty()) return loaded;
    const CURLcode setup = loaded.Functions.curl_global_init(CURL_GLOBAL_DEFAULT);
    if (setup != CURLE_OK)
        loaded.State.Missing = KESTRIN_LIBCURL_SONAME ": curl_global_init: " +
                               std::string(loaded.Functions.curl_easy_strerror(setup));
    return loaded;
}

const LoadedLibcurl& Loaded() {
    static const LoadedLibcurl loaded = Load();
    return loaded;
}

}  // namespace

const LibraryState& LibcurlState() {
    return Loaded().State;
}

const LibcurlFunctions& Libcurl() {
    return Loaded().Functions;
}

}  // namespace kestrin
