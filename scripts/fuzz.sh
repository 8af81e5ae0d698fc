#!/usr/bin/env bash
# Builds the libFuzzer targets and runs them one after the other, each for a bounded time.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# Default: 60 seconds for every target listed in fuzz/CMakeLists.txt. New inputs that reach new
# code collect in build-fuzz/fuzz-corpus/<target>/, on top of the seeds in fuzz/corpus/<target>/;
# a failing input is saved in build-fuzz/fuzz-artifacts/<target>/ and the script exits with 1
# after the remaining targets have run. Full output of each run: build-fuzz/fuzz-logs/<target>.log.
# KESTRIN_FUZZ_BUILD names another build directory.
set -euo pipefail

seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds-per-target] [target...]" >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIN_FUZZ_BUILD:-$root/build-fuzz}

# libFuzzer comes with clang's runtime package; install both when a probe cannot link.
have_libfuzzer() {
    command -v clang++ >/dev/null 2>&1 &&
        echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null >/dev/null 2>&1
}
if ! have_libfuzzer; then
    apt-get install -y clang libclang-rt-14-dev
    have_libfuzzer || { echo "clang with libFuzzer is still not usable" >&2; exit 1; }
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_FUZZ=ON \
    -DKESTRIN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 fuzz_targets

if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    mapfile -t targets < <(sed -n '/^set(KESTRIN_FUZZ_TARGETS/,/^)/{s/^ *\([a-z0-9_]*\)$/\1/p}' \
        "$root/fuzz/CMakeLists.txt")
fi

failed=()
summary=()
for target in "${targets[@]}"; do
    exe=$build/fuzz/${target}_fuzz
    if [[ ! -x $exe ]]; then
        echo "no fuzz target named $target" >&2
        failed+=("$target")
        continue
    fi
    corpus=$build/fuzz-corpus/$target
    artifacts=$build/fuzz-artifacts/$target
    log=$build/fuzz-logs/$target.log
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    echo "== $target: $seconds s"
    status=0
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 ||
        status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [[ $status -eq 0 ]]; then
        result=ok
    else
        result="FAILED (exit $status), see $log and $artifacts/"
        failed+=("$target")
        grep -E '^==[0-9]+==ERROR|property failed|^SUMMARY|Test unit written' "$log" | head -n 5 || true
    fi
    summary+=("$(printf '%-14s %12s executions  %s' "$target" "${runs:-?}" "$result")")
done

echo
echo "fuzzing, $seconds s per target:"
printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
