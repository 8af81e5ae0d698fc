#!/usr/bin/env bash
# The client library as its users get it: installed into a temporary prefix, static and shared,
# then the examples built against each installation as an outside project would build them (the
# CMake package, and for the static library also pkg-config with a plain compiler call), and
# run against the test server. The shared library must export its own API alone, and the header
# must hold it alone.
#
#   scripts/consumer.sh TS3SIM        (KESTRIN_JOBS: parallel build jobs, default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sim=$1
jobs=${KESTRIN_JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
say() { printf '== %s\n' "$*"; }
fail() { echo "consumer.sh: $*" >&2; exit 1; }

# Builds and installs the library alone; $1: static or shared.
install_library() {
    local kind=$1 shared=OFF
    [ "$kind" = shared ] && shared=ON
    cmake -S "$here" -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=$shared -DKESTRIN_TESTS=OFF -DKESTRIN_EXAMPLES=OFF >/dev/null
    cmake --build "$work/build-$kind" -j "$jobs" --target KestrinTS3 >/dev/null
    cmake --install "$work/build-$kind" --component KestrinTS3 --prefix "$work/$kind" >/dev/null
}

# The examples as an outside CMake project; $1: the installation.
build_with_cmake() {
    cmake -S "$here/examples" -B "$work/examples-$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$work/$1" >/dev/null
    cmake --build "$work/examples-$1" -j "$jobs" >/dev/null
}

say "static library: installed, found by find_package and by pkg-config"
install_library static
[ -f "$work/static/include/kestrin/KestrinTS3.h" ] || fail "no public header installed"
installed=$(cd "$work/static/include" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./kestrin/AsyncClient.h ./kestrin/Codes.h ./kestrin/KestrinTS3.h " ] ||
    fail "more than the public headers installed: $installed"
# The asynchronous client comes with the static library alone (see query/CMakeLists.txt).
# The header holds the API alone: the client's threads, queues and locks stay behind it, so that
# they can change without breaking the ABI.
inner=$(grep -En '^#include <(thread|deque|condition_variable|mutex|atomic)>' \
    "$work/static/include/kestrin/KestrinTS3.h" || true)
[ -z "$inner" ] || fail "the public header includes what belongs behind it: $inner"
build_with_cmake static
[ -x "$work/examples-static/answer_bot" ] || fail "the asynchronous example was not built"
"$here/scripts/examples.sh" "$work/examples-static" "$sim"
mkdir "$work/examples-pkgconfig"
export PKG_CONFIG_PATH="$work/static/lib/pkgconfig"
[ "$(pkg-config --modversion kestrints3)" = 1.0.0 ] || fail "pkg-config does not know kestrints3 1.0.0"
for example in list_clients watch_events answer_bot; do
    # shellcheck disable=SC2046 # one word per flag
    g++ -std=c++20 -o "$work/examples-pkgconfig/$example" "$here/examples/$example.cpp" \
        $(pkg-config --cflags --libs kestrints3)
done
"$here/scripts/examples.sh" "$work/examples-pkgconfig" "$sim"

say "shared library: versioned, its own API alone exported, found by find_package"
install_library shared
library=$(find "$work/shared" -name 'libKestrinTS3.so.1.0.0')
[ -n "$library" ] || fail "no libKestrinTS3.so.1.0.0 installed"
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libKestrinTS3.so.1 ] || fail "SONAME is '$soname'"
foreign=$(nm -DC --defined-only "$library" | grep -Ev ' (kestrin::|(typeinfo|typeinfo name|vtable) for kestrin::)' || true)
[ -z "$foreign" ] || fail "the shared library exports more than its API: $foreign"
# libcurl, OpenSSL and libssh are loaded at the first connection that needs them: a program's
# start does without them.
later=$(objdump -p "$library" | awk '$1 == "NEEDED" { print $2 }' | grep -E '^lib(curl|ssl|crypto|ssh)[.-]' || true)
[ -z "$later" ] || fail "the shared library loads at every start: $later"
build_with_cmake shared
# Read whole first: grep -q leaving the pipe early would end ldd by SIGPIPE mid-list, which
# pipefail takes for a failure.
linked=$(ldd "$work/examples-shared/list_clients")
grep -q "$library\|$work/shared" <<<"$linked" ||
    fail "the examples do not use the installed shared library"
"$here/scripts/examples.sh" "$work/examples-shared" "$sim"
say "the library's users build and run it both ways"
