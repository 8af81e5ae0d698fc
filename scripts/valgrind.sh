#!/usr/bin/env bash
# Memory check with valgrind memcheck, once, outside CI:
#   1. the client's and the settings reader's test binaries, each run whole under memcheck;
#   2. the end-to-end runs and the fault matrix with dornick itself started under memcheck
#      (through the harness's launcher), every cell, the read-timeout ones side by side.
# Fails when memcheck reports an error or a leak anywhere, or when a test fails.
# Usage: scripts/valgrind.sh [BUILD_DIR]        (default build/valgrind)
#        JOBS=N  parallel end-to-end cells (default 4; most of them wait on a timeout)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/valgrind}
jobs=${JOBS:-4}

step() { printf '\n== %s\n' "$*"; }

scripts/deps.sh core valgrind
step "Build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_SANITIZE=OFF >/dev/null
ninja -C "$build" -j "$(nproc)" dornick query_unit_tests query_exchange_tests \
    tool_settings_tests tool_e2e_tests tool_fault_tests

logs="$build/valgrind-logs"
rm -rf "$logs"
mkdir -p "$logs"
logs=$(realpath "$logs")
# GoogleTest prints a test parameter that has no PrintTo as the raw bytes of the object, padding
# included, and memcheck rightly calls that padding uninitialised. Nothing of ours runs there.
cat >"$logs/gtest.supp" <<'SUPP'
{
   gtest-prints-parameter-padding-value
   Memcheck:Value8
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-prints-parameter-padding-cond
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
SUPP
memcheck=(valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes
          --suppressions="$logs/gtest.supp")
failed=0

step "Test binaries under memcheck"
for name in query_unit_tests query_exchange_tests tool_settings_tests; do
    start=$SECONDS
    if "${memcheck[@]}" --error-exitcode=1 --log-file="$logs/$name.log" "$build/tests/$name" \
        >"$logs/$name.out" 2>&1; then
        printf '%-24s passed, no memcheck error (%ds)\n' "$name" $((SECONDS - start))
    else
        printf '%-24s FAILED (%ds): see %s\n' "$name" $((SECONDS - start)) "$logs/$name.log"
        failed=1
    fi
done

step "dornick under memcheck: end-to-end runs and fault matrix"
# Exit status 97 marks a memcheck finding, which no scenario expects; each run logs to a file of
# its own, so that a finding cannot hide behind an expected exit status 1 either.
export DORNICK_E2E_LAUNCHER="valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=97 --log-file=$logs/dornick.%p.log"
export DORNICK_FAULT_MARGIN_MS=20000
start=$SECONDS
if ctest --test-dir "$build" -R '^(Scenarios|Runs|FaultMatrix|SlowServers)/' -j "$jobs" \
    --output-on-failure >"$logs/ctest.out" 2>&1; then
    printf 'end-to-end and fault cells passed (%ds): %s\n' $((SECONDS - start)) \
        "$(grep -E 'tests passed' "$logs/ctest.out")"
else
    printf 'end-to-end or fault cells FAILED (%ds): see %s\n' $((SECONDS - start)) "$logs/ctest.out"
    grep -E '^\s+[0-9]+ - ' "$logs/ctest.out" || true
    failed=1
fi
runs=$(find "$logs" -name 'dornick.*.log' | wc -l)
findings=$(find "$logs" -name 'dornick.*.log' -size +0 | wc -l)
printf 'dornick runs under memcheck: %d, with findings: %d\n' "$runs" "$findings"
if [ "$findings" -gt 0 ]; then
    find "$logs" -name 'dornick.*.log' -size +0 | head -n 5
    failed=1
fi

step "Result"
if [ "$failed" -ne 0 ]; then
    echo "memcheck: FAILED"
    exit 1
fi
echo "memcheck: no error, no leak"
