#include "query/Libcurl.h"

namespace kestrin {

namespace {

// The headers' version is checked as the program is built; the setup holds the library to the
// same rule as a loaded one.
LibraryTable<LibcurlFunctions> Link() {
    LibraryTable<LibcurlFunctions> table{{}, {"libcurl", "", "", LibcurlOldestText}};
    LibcurlFunctions& functions = table.Functions;
    KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_FUNCTION_LINKED)
    SetUpLibcurl(table);
    return table;
}

}  // namespace

const LibraryTable<LibcurlFunctions>& LibcurlTable() {
    return platform::MadeOnce<&Link>();
}

}  // namespace kestrin
