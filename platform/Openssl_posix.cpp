/*
 * Both accessors read one result, made at whichever is called first: the function table and the
 * reason it cannot be used, filled together.
 */
#include "platform/Openssl.h"

namespace kestrin::platform {

namespace {

struct LoadedOpenssl {
    OpensslFunctions Functions;
    std::string Missing;
};

// libcrypto first: libssl needs it, and its version says whether either will do.
LoadedOpenssl Load() {
    LoadedOpenssl loaded;
    LibcryptoFunctions& crypto = loaded.Functions;
    LibsslFunctions& ssl = loaded.Functions;
    loaded.Missing = LoadFunctions(crypto, KESTRIN_LIBCRYPTO_SONAME);
    if (loaded.Missing.empty()) loaded.Missing = LoadFunctions(ssl, KESTRIN_LIBSSL_SONAME);
    // After a failed load the version function's field may still be null, so an empty Missing is
    // checked first.
    if (loaded.Missing.empty() && crypto.OpenSSL_version_num() < OpensslOldest)
        loaded.Missing = std::string(KESTRIN_LIBCRYPTO_SONAME ": ") +
                         crypto.OpenSSL_version(OPENSSL_VERSION) + ", 3.0 needed";
    return loaded;
}

const LoadedOpenssl& Loaded() {
    // Concurrent first callers wait for the one load; a failure is kept too, never retried.
    static const LoadedOpenssl loaded = Load();
    return loaded;
}

}  // namespace

const std::string& OpensslMissing() {
    return Loaded().Missing;
}

const OpensslFunctions& Openssl() {
    return Loaded().Functions;
}

}  // namespace kestrin::platform
