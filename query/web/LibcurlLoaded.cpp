/*
 * Fills libcurl's function table from the shared library KESTRIN_LIBCURL_SONAME names, once, at
 * the first call.
 */
#include "query/web/Libcurl.h"

namespace kestrin {

const LibraryTable<LibcurlFunctions>& LibcurlTable() {
    static const auto table =
        SetUpLibcurl(LoadedTable<LibcurlFunctions>(KESTRIN_LIBCURL_SONAME, LibcurlOldestText));
    return table;
}

}  // namespace kestrin
