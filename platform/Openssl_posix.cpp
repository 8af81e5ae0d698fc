#include "platform/Openssl.h"

#include "platform/SharedLibrary.h"

namespace kestrin::platform {

namespace {

struct LoadedOpenssl {
    OpensslFunctions Functions;
    std::string Missing;
};

LoadedOpenssl Load() {
    LoadedOpenssl loaded;
    LoadedLibrary crypto(KESTRIN_LIBCRYPTO_SONAME);
    LoadedLibrary ssl(KESTRIN_LIBSSL_SONAME);
#define KESTRIN_LIBCRYPTO_TAKE(name) crypto.Take(#name, loaded.Functions.name);
#define KESTRIN_LIBSSL_TAKE(name) ssl.Take(#name, loaded.Functions.name);
    KESTRIN_LIBCRYPTO_FUNCTIONS(KESTRIN_LIBCRYPTO_TAKE)
    KESTRIN_LIBSSL_FUNCTIONS(KESTRIN_LIBSSL_TAKE)
#undef KESTRIN_LIBCRYPTO_TAKE
#undef KESTRIN_LIBSSL_TAKE
    loaded.Missing = crypto.Missing().empty() ? ssl.Missing() : crypto.Missing();
    if (loaded.Missing.empty() && loaded.Functions.OpenSSL_version_num() < OpensslOldest)
        loaded.Missing = std::string(KESTRIN_LIBCRYPTO_SONAME ": ") +
                         loaded.Functions.OpenSSL_version(OPENSSL_VERSION) + ", 3.0 needed";
    return loaded;
}

const LoadedOpenssl& Loaded() {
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
