# libcurl as the target kestrin::curl: WebQuery, ServerQuery over HTTP and HTTPS. Natively
# Debian's libcurl4-openssl-dev, found through pkg-config (libcurl 7.85 or newer: the check of
# each connection before its request goes out needs CURLOPT_PREREQFUNCTION, the schemes
# allowed CURLOPT_PROTOCOLS_STR; the library loaded is checked for the same), with OpenSSL's
# headers (the TLS library under it) for the peer's certificate and SHA-256; for Windows a
# static libcurl over Schannel that scripts/windows.sh builds from Debian's source package,
# named with KESTRIN_CURL_PREFIX. KESTRIN_WEB=OFF builds without it.
include(${CMAKE_CURRENT_LIST_DIR}/SystemLibrary.cmake)
# Windows: Schannel and the rest of Windows that libcurl calls; SHA-256 from CNG.
kestrin_system_library(curl OPTION KESTRIN_WEB DOC "ServerQuery over HTTP and HTTPS (needs libcurl)"
    PREFIX KESTRIN_CURL_PREFIX PREFIX_DOC "A static libcurl built for the target (include/, lib/)"
    ARCHIVE libcurl.a PKG CURL libcurl>=7.85 DEFINITIONS KESTRIN_WEB=1
    STATIC_DEFINITIONS CURL_STATICLIB
    WINDOWS_LIBRARIES ws2_32 crypt32 secur32 bcrypt advapi32)
if(NOT KESTRIN_WEB)
    return()
endif()

# The client library loads libcurl when its first HTTP(S) connection is made (query/web/Libcurl.h)
# rather than at every start of a program built on it: libcurl and the thirty libraries it
# needs cost each start milliseconds, and most connections are raw TCP. It needs the headers
# only, and the name to load it by: the soname of the libcurl it was built against. OpenSSL,
# which reads the peer's certificate and computes SHA-256 on POSIX (platform/Openssl.h), is
# loaded the same way whether libcurl is loaded or linked: where libcurl is there, so is it.
#
# The client calls libcurl through a table of pointers; curl's headers may wrap
# curl_easy_setopt and curl_easy_getinfo in type-checking macros, which would rewrite such a
# call (and can check nothing through a pointer). Without them each call reads as a plain one.
include(${CMAKE_CURRENT_LIST_DIR}/LoadedOrLinked.cmake)
kestrin_loaded_or_linked(curl LINKED kestrin_curl DEFINITIONS KESTRIN_WEB=1 CURL_DISABLE_TYPECHECK
    OPTION KESTRIN_CURL_LOADED DOC "Load libcurl at the first HTTP(S) connection, not at the start"
    PREFIX "${KESTRIN_CURL_PREFIX}" LIBRARY curl SONAME KESTRIN_LIBCURL_SONAME
    INCLUDE_DIRS ${CURL_INCLUDE_DIRS} LIBRARY_DIRS ${CURL_LIBRARY_DIRS})
if(NOT WIN32)
    find_package(OpenSSL REQUIRED)
    get_filename_component(_openssl_dir "${OPENSSL_SSL_LIBRARY}" DIRECTORY)
    kestrin_soname(KESTRIN_LIBSSL_SONAME ssl ${_openssl_dir})
    kestrin_soname(KESTRIN_LIBCRYPTO_SONAME crypto ${_openssl_dir})
    target_include_directories(kestrin_curl_headers SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR})
    target_compile_definitions(kestrin_curl_headers INTERFACE
                               KESTRIN_LIBSSL_SONAME="${KESTRIN_LIBSSL_SONAME}"
                               KESTRIN_LIBCRYPTO_SONAME="${KESTRIN_LIBCRYPTO_SONAME}")
endif()
