# libcurl as the target kestrin::curl: WebQuery, ServerQuery over HTTP and HTTPS. Natively
# Debian's libcurl4-openssl-dev, found through pkg-config (libcurl 7.80 or newer: the check of
# each connection before its request goes out needs CURLOPT_PREREQFUNCTION), with OpenSSL
# (the TLS library under it) for the peer's certificate and SHA-256; for Windows a static libcurl over Schannel that scripts/windows.sh
# builds from Debian's source package, named with KESTRIN_CURL_PREFIX. KESTRIN_WEB=OFF builds
# without it.
set(KESTRIN_CURL_PREFIX "" CACHE PATH "A static libcurl built for the target (include/, lib/)")
if(WIN32 AND NOT KESTRIN_CURL_PREFIX)
    set(_web_default OFF)  # Debian has no Windows build of libcurl
else()
    set(_web_default ON)
endif()
option(KESTRIN_WEB "ServerQuery over HTTP and HTTPS (needs libcurl)" ${_web_default})
if(NOT KESTRIN_WEB)
    return()
endif()

add_library(kestrin_curl INTERFACE)
add_library(kestrin::curl ALIAS kestrin_curl)
target_compile_definitions(kestrin_curl INTERFACE KESTRIN_WEB=1)
if(KESTRIN_CURL_PREFIX)
    if(NOT EXISTS "${KESTRIN_CURL_PREFIX}/lib/libcurl.a")
        message(FATAL_ERROR "No libcurl.a in ${KESTRIN_CURL_PREFIX}/lib (scripts/windows.sh builds it)")
    endif()
    target_include_directories(kestrin_curl SYSTEM INTERFACE "${KESTRIN_CURL_PREFIX}/include")
    target_compile_definitions(kestrin_curl INTERFACE CURL_STATICLIB)
    target_link_libraries(kestrin_curl INTERFACE "${KESTRIN_CURL_PREFIX}/lib/libcurl.a")
    if(WIN32)
        # Schannel and the rest of Windows that libcurl calls; SHA-256 from CNG.
        target_link_libraries(kestrin_curl INTERFACE ws2_32 crypt32 secur32 bcrypt advapi32)
    endif()
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl>=7.80)
    find_package(OpenSSL REQUIRED)
    target_link_libraries(kestrin_curl INTERFACE PkgConfig::CURL OpenSSL::SSL OpenSSL::Crypto)
endif()
