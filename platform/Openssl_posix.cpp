#include "platform/Openssl.h"

#include "platform/SharedLibrary.h"

namespace kestrin::platform {

namespace {

struct LoadedOpenssl {
    OpensslFunctions Functions;
    std::string Missing;
};

// libcrypto first: libssl needs it, and its version says whether either will do.
LoadedOpenssl Load() {
    LoadedOpenssl loaded;
    OpensslFunctions& functions = loaded.Functions;
    {
        LoadedLibrary library(KESTRIN_LIBCRYPTO_SONAME);
        KESTRIN_LIBCRYPTO_FUNCTIONS(KESTRIN_FUNCTION_LOADED)
        loaded.Missing = library.Missing();
    }
    if (!loaded.Missing.empty()) return loaded;
    {
        LoadedLibrary library(KESTRIN_LIBSSL_SONAME);
        KESTRIN_LIBSSL_FUNCTIONS(KESTRIN_FUNCTION_LOADED)
        loaded.Missing = library.Missing();
    }
    if (loaded.Missing.empty() && functions.OpenSSL_version_num() < OpensslOldest)
        loaded.Missing = std::string(KESTRIN_LIBCRYPTO_SONAME ": ") +
                         functions.OpenSSL_version(OPENSSL_VERSION) + ", 3.0 needed";
    return loaded;
}

}  // namespace

const std::string& OpensslMissing() {
    return MadeOnce<&Load>().Missing;
}

const OpensslFunctions& Openssl() {
    return MadeOnce<&Load>().Functions;
}

}  // namespace kestrin::platform
