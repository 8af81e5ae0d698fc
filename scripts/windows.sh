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
    if [ "$only_build" = no ]; then
        { command -v wine >/dev/null && command -v wineserver >/dev/null &&
            [ -x /usr/lib/wine/wine64 ]; } || missing="$missing wine wine64"
        command -v g++ >/dev/null || missing="$missing g++"
        [ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
    fi
    [ -z "$missing" ] && return 0
    say "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086 # one word per package
    apt-get install -y $missing
}

build_windows() {
    say "Windows build in $win_build"
    cmake -S "$here" -B "$win_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_TESTS=OFF
    # shellcheck disable=SC2086 # one word per target
    cmake --build "$win_build" -j "$jobs" --target $targets
    exe="$win_build/tool/dornick.exe"
    # Anything beyond the DLLs that come with Windows would have to ship beside the program.
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
    say "dornick.exe imports: $dlls"
    for dll in $dlls; do
        case $(printf '%s' "$dll" | tr '[:lower:]' '[:upper:]') in
            KERNEL32.DLL | SHELL32.DLL | WS2_32.DLL | MSWSOCK.DLL | MSVCRT.DLL | UCRTBASE.DLL | API-MS-WIN-*) ;;
            *) echo "dornick.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
        esac
    done
}

run_wine_scenarios() {
    say "Wine scenarios from $host_build"
    cmake -S "$here" -B "$host_build" -G Ninja -DKESTRIN_TESTS=ON \
        -DKESTRIN_WINDOWS_DORNICK="$win_build/tool/dornick.exe"
    cmake --build "$host_build" -j "$jobs" --target tool_e2e_tests
    ctest --test-dir "$host_build" -L wine --output-on-failure
}

install_missing
build_windows
[ "$only_build" = yes ] || run_wine_scenarios
