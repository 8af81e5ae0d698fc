#!/usr/bin/env bash
# The whole test suite, as CI runs it: installs what is missing, builds, and runs
#   1. the tests (client, simulator, program end to end),
#   2. the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (leaks included),
#   3. the client's tests under ThreadSanitizer,
#   4. the client library installed, static and shared, and its examples built against it
#      with CMake and with pkg-config, then run against the test server,
#   5. the Windows build and its end-to-end tests under Wine,
#   6. every fuzz target for a short time,
#   7. the packages: the .deb built with debhelper and checked by lintian, installed, run against
#      the simulator (also in its units' sandbox), upgraded and purged; the Windows zip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

step "Dependencies"
scripts/deps.sh core

step "Build and test"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release
# The Wine cases (set up in this tree by step 5) run in step 5, against a fresh dornick.exe.
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE wine

step "Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON >/dev/null
ninja -C build/sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

step "The client's tests with ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_TSAN=ON >/dev/null
ninja -C build/tsan query_unit_tests query_exchange_tests query_deadline_tests query_memory_tests \
    query_generic_tests query_ssh_tests query_web_tests query_async_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L client

step "The client library installed (static and shared) and built on as its users do"
KESTRIN_JOBS="$jobs" scripts/consumer.sh "$PWD/build/release/sim/ts3sim"

step "Windows build, end-to-end tests under Wine"
scripts/deps.sh windows
KESTRIN_HOST_BUILD="$PWD/build/release" KESTRIN_JOBS="$jobs" scripts/windows.sh

step "Fuzzing: every target for a short time"
scripts/deps.sh fuzz
KESTRIN_FUZZ_BUILD="$PWD/build/fuzz" scripts/fuzz.sh "${KESTRIN_FUZZ_SECONDS:-60}"

step "Packages: Debian package and Windows zip, checked, installed and removed"
KESTRIN_JOBS="$jobs" scripts/package.sh

step "All passed"
