#include "platform/SharedLibrary.h"
#include "query/Libcurl.h"

namespace kestrin {

namespace {

// The library by the name it was built against (its soname).
LibraryTable<LibcurlFunctions> Load() {
    LibraryTable<LibcurlFunctions> table{{}, {KESTRIN_LIBCURL_SONAME, "", "", LibcurlOldestText}};
    LibcurlFunctions& functions = table.Functions;
    platform::LoadedLibrary library(KESTRIN_LIBCURL_SONAME);
    KESTRIN_LIBCURL_FUNCTIONS(KESTRIN_FUNCTION_LOADED)
    table.State.Missing = library.Missing();
    SetUpLibcurl(table);
    return table;
}

}  // namespace

const LibraryTable<LibcurlFunctions>& LibcurlTable() {
    return platform::MadeOnce<&Load>();
}

}  // namespace kestrin
