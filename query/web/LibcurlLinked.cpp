#include "query/web/Libcurl.h"

namespace kestrin {

namespace {

LibcurlFunctions Linked() {
    LibcurlFunctions functions;
    KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_FUNCTION_LINKED)
    return functions;
}

}  // namespace

// The headers' version is checked as the program is built; the setup holds the library to the
// same rule as a loaded one.
const LibraryTable<LibcurlFunctions>& LibcurlTable() {
    static const auto table = SetUpLibcurl({Linked(), {"libcurl", "", "", LibcurlOldestText}});
    return table;
}

}  // namespace kestrin
