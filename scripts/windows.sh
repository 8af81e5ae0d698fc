#!/bin/sh
# Builds the Windows program with MinGW-w64 and runs the end-to-end scenarios on it under Wine.
#
#   scripts/windows.sh            install what is missing, build, run the Wine scenarios
#   scripts/windows.sh --build    only the Windows build
#
# Environment:
#   KESTRIN_WIN_BUILD         Windows build directory (default: <source>/build-win)
#   KESTRIN_HOST_BUILD        native build directory that runs the tests (default:
#                             <source>/build-win-host); an existing native build may be named
#                             here, and its CTest then runs the Wine scenarios too
#   KESTRIN_WINDOWS_TARGETS   Windows targets to build (default: dornick; ts3sim also builds)
#   KESTRIN_JOBS              parallel build jobs (default: 2)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
win_build=${KESTRIN_WIN_BUILD:-$here/build-win}
host_build=${KESTRIN_HOST_BUILD:-$here/build-win-host}
targets=${KESTRIN_WINDOWS_TARGETS:-dornick}
jobs=${KESTRIN_JOBS:-2}
only_build=no
case "${1:-}" in
    --build) only_build=yes ;;
    "") ;;
    *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

say() { printf '== %s\n' "$*"; }

# Debian packages for the cross-build and for running its result; apt-get only when one is
# missing, since the package lists take a while to fetch.
install_missing() {
    missing=
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing="$missing g++-mingw-w64-x86-64-posix"
    command -v cmake >/dev/null || missing="$missing cmake"
    command -v ninja >/dev/null || missing="$missing ninja-build"
    [ -f /usr/include/asio.hpp ] || missing="$missing libasio-dev"
    [ -f /usr/include/nlohmann/json.hpp ] || missing="$missing nlohmann-json3-dev"
    if [ "$only_build" = no ]; then
        { command -v wine >/dev/null && command -v wineserver >/dev/null &&
            [ -x /usr/lib/wine/wine64 ]; } || missing="$missing wine wine64"
        command -v g++ >/dev/null || missing="$missing g++"
        [ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
        # The native build that runs the scenarios has WebQuery and the test server's HTTPS.
        [ -f /usr/include/x86_64-linux-gnu/curl/curl.h ] || missing="$missing libcurl4-openssl-dev"
        [ -f /usr/include/openssl/ssl.h ] || missing="$missing libssl-dev"
    fi
    [ -z "$missing" ] && return 0
    say "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086 # one word per package
    apt-get install -y $missing
}

# Fetches Debian's source package $1 into the folder $2 and prints the path of its tree: the
# newest version whose source can be fetched (a mirror may serve the security suite's binaries
# without its sources).
fetch_source() {
    rm -rf "$2"
    mkdir -p "$2"
    for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
        if (cd "$2" && apt-get source -qq "$1=$version" >/dev/null 2>&1); then
            say "$1 source $version" >&2
            tree=$(find "$2" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
            [ -n "$tree" ] || { echo "apt-get source $1 gave no source tree" >&2; exit 1; }
            echo "$tree"
            return 0
        fi
    done
    echo "apt-get source $1 failed for every version" >&2
    exit 1
}

# libssh for Windows: Debian has no MinGW build of it, so it is built here from Debian's own
# source package, against Debian's MinGW libgcrypt, once per build tree (a static library
# under $win_build/libssh, found there by the Windows build).
libssh_prefix=$win_build/libssh
build_libssh() {
    [ -f "$libssh_prefix/lib/libssh.a" ] && return 0
    # The MinGW libgcrypt, dpkg-dev and the source entries for apt-get source.
    "$here/scripts/deps.sh" windows
    say "libssh for Windows from Debian's source package, into $libssh_prefix"
    src=$win_build/libssh-source
    tree=$(fetch_source libssh "$src")
    # A client library only: no server, SFTP, zlib, GSSAPI, examples or tests.
    cmake -S "$tree" -B "$src/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libssh_prefix" \
        -DBUILD_SHARED_LIBS=OFF -DWITH_GCRYPT=ON -Wno-dev \
        -DGCRYPT_ROOT_DIR=/usr/x86_64-w64-mingw32 \
        -DWITH_ZLIB=OFF -DWITH_GSSAPI=OFF -DWITH_SERVER=OFF -DWITH_SFTP=OFF -DWITH_PCAP=OFF \
        -DWITH_EXAMPLES=OFF -DUNIT_TESTING=OFF -DCLIENT_TESTING=OFF -DWITH_NACL=OFF >/dev/null
    cmake --build "$src/build" -j "$jobs"
    cmake --install "$src/build" >/dev/null
    [ -f "$libssh_prefix/lib/libssh.a" ] || { echo "libssh.a was not built" >&2; exit 1; }
    rm -rf "$src"
}

# libcurl for Windows, for ServerQuery over HTTP and HTTPS: Debian has no MinGW build of it
# either, so it is built the same way, from Debian's source package, once per build tree, as a
# static library under $win_build/curl. Its TLS is Windows' own (Schannel): the system's
# certificate store, no further library to build or ship. HTTP alone (no other protocol), no
# compression, IDN, PSL or HTTP/2: the client speaks HTTP/1.1 to one server.
curl_prefix=$win_build/curl
# Names of files (CaFile) reach libcurl in UTF-8: built without UNICODE, its Schannel opens them
# with the ANSI calls, and a name beyond ASCII is not found. A library built before this was
# known is built again.
curl_options="-DENABLE_UNICODE=ON"
build_curl() {
    [ -f "$curl_prefix/lib/libcurl.a" ] &&
        [ "$(cat "$curl_prefix/kestrin-options" 2>/dev/null)" = "$curl_options" ] && return 0
    rm -rf "$curl_prefix"
    "$here/scripts/deps.sh" windows
    say "libcurl for Windows from Debian's source package, into $curl_prefix"
    src=$win_build/curl-source
    tree=$(fetch_source curl "$src")
    # shellcheck disable=SC2086 # one word per option
    cmake -S "$tree" -B "$src/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$curl_prefix" -Wno-dev \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
        -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DENABLE_UNIX_SOCKETS=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none $curl_options >/dev/null
    cmake --build "$src/build" -j "$jobs"
    cmake --install "$src/build" >/dev/null
    [ -f "$curl_prefix/lib/libcurl.a" ] || { echo "libcurl.a was not built" >&2; exit 1; }
    printf '%s\n' "$curl_options" >"$curl_prefix/kestrin-options"
    rm -rf "$src"
}

build_windows() {
    build_libssh
    build_curl
    say "Windows build in $win_build"
    cmake -S "$here" -B "$win_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_TESTS=OFF \
        -DKESTRIN_SSH=ON -DKESTRIN_LIBSSH_PREFIX="$libssh_prefix" \
        -DKESTRIN_CURL_PREFIX="$curl_prefix"
    # shellcheck disable=SC2086 # one word per target
    cmake --build "$win_build" -j "$jobs" --target $targets web_check
    exe="$win_build/tool/dornick.exe"
    # Anything beyond the DLLs that come with Windows would have to ship beside the program.
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
    say "dornick.exe imports: $dlls"
    for dll in $dlls; do
        case $(printf '%s' "$dll" | tr '[:lower:]' '[:upper:]') in
            KERNEL32.DLL | SHELL32.DLL | WS2_32.DLL | MSWSOCK.DLL | MSVCRT.DLL | UCRTBASE.DLL | API-MS-WIN-*) ;;
            # libssh and libgcrypt (random numbers, network interfaces) and the profile folder.
            ADVAPI32.DLL | IPHLPAPI.DLL | OLE32.DLL | USER32.DLL) ;;
            # libcurl's Schannel (TLS, the certificate store) and SHA-256 from CNG.
            BCRYPT.DLL | CRYPT32.DLL | SECUR32.DLL) ;;
            *) echo "dornick.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
        esac
    done
}

run_wine_scenarios() {
    say "Wine scenarios from $host_build"
    cmake -S "$here" -B "$host_build" -G Ninja -DKESTRIN_TESTS=ON \
        -DKESTRIN_WINDOWS_DORNICK="$win_build/tool/dornick.exe" -DKESTRIN_WINDOWS_DORNICK_SSH=ON \
        -DKESTRIN_WINDOWS_WEB_CHECK="$win_build/query/web_check.exe"
    cmake --build "$host_build" -j "$jobs" --target tool_e2e_tests query_web_wine_tests
    ctest --test-dir "$host_build" -L wine --output-on-failure
}

install_missing
build_windows
[ "$only_build" = yes ] || run_wine_scenarios
