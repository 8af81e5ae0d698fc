#!/usr/bin/env bash
# Bounded soak of dornick against misbehaving servers, run by hand (not part of CI):
#   1. RUNS runs of the real dornick, each against its own ts3sim whose faults are drawn at
#      random from SEED (the same seed gives the same runs); every ASAN_EVERY-th run uses a
#      build with AddressSanitizer and UndefinedBehaviorSanitizer, leak check included;
#   2. two resource runs: an endless reply of 200 MB, and a reply trickling in packets 4.5 s
#      apart, with peak memory and time.
# A run fails on a crash (exit status other than 0 or 1, or a signal), a hang (killed after
# LIMIT seconds), a stop of a server that must keep running, anything on standard error
# (sanitizer reports, leaks included), a console that contradicts the exit status, a stop
# confirmed on the console that the instance did not do, or exit status 0 with a due server
# left running. Each run's files stay in BUILD/soak-runs/run-N for a rerun by hand.
# Usage: scripts/soak.sh [RUNS] [SEED]             (defaults 1000, 20261215)
#        BUILD, ASAN_BUILD    build folders (build/soak, build/soak-asan)
#        JOBS=N               runs side by side (default 16; most time is spent waiting)
#        ASAN_EVERY=N         (default 10)   LIMIT=S  (default 30)   RESOURCES=0 skips part 2
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
seed=${2:-20261215}
build=${BUILD:-build/soak}
asan_build=${ASAN_BUILD:-build/soak-asan}
jobs=${JOBS:-16}
asan_every=${ASAN_EVERY:-10}
export LIMIT=${LIMIT:-30}

step() { printf '\n== %s\n' "$*"; }

scripts/deps.sh core
step "Build ($build, $asan_build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j "$(nproc)" dornick ts3sim >/dev/null
cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_SANITIZE=ON >/dev/null
ninja -C "$asan_build" -j "$(nproc)" dornick >/dev/null
export DORNICK=$(realpath "$build/tool/dornick")
export DORNICK_ASAN=$(realpath "$asan_build/tool/dornick")
export TS3SIM=$(realpath "$build/sim/ts3sim")
export WORK=$(realpath -m "$build/soak-runs")
rm -rf "$WORK"
mkdir -p "$WORK"

# The instance of every run: 1 is due but excluded, 2 offline, 3 one second below the limit;
# only 4 and 5 may ever be stopped.
instance() {
    local s
    for s in "1 9001 online 100000" "4 9004 online 100000" "2 9002 offline 100000" \
        "5 9005 online 100000" "3 9003 online 999"; do
        set -- $s
        echo "server id=$1 port=$2 status=$3 clients=0 queryclients=0 maxclients=32 uptime=$4" \
            "name=Server\\s$1 autostart=1 machine_id"
    done
    echo "login serveradmin geheim"
    echo "permission 11 b_virtualserver_stop_any"
}
export MUST_KEEP_RUNNING="1 2 3"

# The draws set REPLY instead of printing: a command substitution would run in a subshell,
# whose draws neither advance this shell's sequence nor follow the seed.
pick() { # one of the arguments
    REPLY=${@:RANDOM % $# + 1:1}
}

# A misbehaviour with drawn parameters, as the action of a scenario rule.
fault() {
    case $((RANDOM % 13)) in
        0) REPLY="fault silence" ;;
        1) REPLY="fault close" ;;
        2) REPLY="fault close-mid-reply count=$((RANDOM % 40 + 1))" ;;
        3) REPLY="fault garbage" ;;
        4)
            pick $'\xC3\x28\xA0\xA1' $'\xE2' $'\xF0\x9F\x98' $'\xFF\xFE'
            REPLY="fault invalid-utf8 payload=$REPLY"
            ;;
        5) REPLY="fault nul" ;;
        6) REPLY="fault crlf" ;;
        7) REPLY="fault single-bytes pause=1" ;;
        8)
            pick '' ' payload=notifytextmessage\smsg=x\n\r' ' payload=error\sid=0\smsg=ok\n\r' \
                ' payload=\n\r\n\r'
            REPLY="fault extra-lines$REPLY"
            ;;
        9) REPLY="fault trickle pause=$((RANDOM % 10 + 1)) count=$((RANDOM % 57 + 8))" ;;
        10) REPLY="fault endless count=$((RANDOM * 128 + 1))" ;;
        11) REPLY="fault delay pause=$((RANDOM % 6500 + 1))" ;;
        12) REPLY="error id=$((RANDOM % 3000 + 1)) msg=drawn\sfailure" ;;
    esac
}

rule() { # prints one drawn rule
    local word
    pick login serverlist use clientupdate sendtextmessage serverstop permget
    word=$REPLY
    case $word in
        use | clientupdate | sendtextmessage | serverstop)
            pick '' ' sid=4' ' sid=5'
            word+=$REPLY
            ;;
    esac
    pick '' '' ' nth=1' ' nth=2'
    word+=$REPLY
    fault
    echo "on $word $REPLY"
}

step "Drawing $runs runs from seed $seed"
RANDOM=$seed
for i in $(seq 1 "$runs"); do
    dir="$WORK/run-$i"
    mkdir -p "$dir"
    {
        # A refused stop leads to the permission lookup.
        if [ $((RANDOM % 5)) -eq 0 ]; then
            pick '' ' sid=4' ' sid=5'
            echo "on serverstop$REPLY refuse 11"
        fi
        rule
        [ $((RANDOM % 3)) -ne 0 ] || rule
        instance
    } >"$dir/instance.scenario"
    {
        echo "[Settings]"
        echo "Host=127.0.0.1"
        echo "Port={port}"
        echo "Pass=geheim"
        echo "TimeToLive=1000"
        echo "Exclude=1"
        [ $((RANDOM % 4)) -eq 0 ] || echo "Goodbye=Neustart in Kürze"
        [ $((RANDOM % 4)) -eq 0 ] || echo "Nickname=Wächter"
    } >"$dir/dornick.ini.in"
    [ $((i % asan_every)) -ne 0 ] || touch "$dir/asan"
done

# Waits for the simulator of a run to name its port, then writes the run's settings file.
write_settings() {
    local dir=$1 port=
    for _ in $(seq 200); do
        port=$(head -n 1 "$dir/sim.out" 2>/dev/null || true)
        [ -n "$port" ] && break
        sleep 0.05
    done
    sed "s/{port}/$port/" "$dir/dornick.ini.in" >"$dir/dornick.ini"
}

# One run; writes its verdict to result: "run exit ms verdict [reasons]".
run_one() {
    local i=$1 dir="$WORK/run-$1" exe=$DORNICK verdict=ok reasons=() port="" sim rc
    [ -e "$dir/asan" ] && exe=$DORNICK_ASAN
    ln "$exe" "$dir/dornick"
    timeout 120 "$TS3SIM" --scenario "$dir/instance.scenario" --connections 1 \
        --transcript "$dir/transcript" >"$dir/sim.out" 2>"$dir/sim.err" &
    sim=$!
    write_settings "$dir"

    local start=$(date +%s%N)
    rc=0
    ASAN_OPTIONS=detect_leaks=1:exitcode=86 UBSAN_OPTIONS=print_stacktrace=1:exitcode=87 \
        timeout -k 5 "$LIMIT" "$dir/dornick" </dev/null >"$dir/out" 2>"$dir/err" || rc=$?
    local ms=$((($(date +%s%N) - start) / 1000000))
    # ts3sim ends once the connection has; one that never got one is told to end.
    for _ in $(seq 100); do
        kill -0 "$sim" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$sim" 2>/dev/null && kill -TERM "$sim"
    wait "$sim" || true

    local console stopped id
    console=$(tr -d '\r' <"$dir/out" | tr '\0' '@')
    stopped=$(sed -n 's/^server \([0-9-]*\) stopped.*/\1/p' "$dir/sim.out" | tr '\n' ' ')
    case $rc in
        0 | 1) ;;
        124 | 137) verdict=FAIL reasons+=(hang) ;;
        *) verdict=FAIL reasons+=("crash:$rc") ;;
    esac
    [ -s "$dir/err" ] && verdict=FAIL reasons+=(stderr)
    for id in $MUST_KEEP_RUNNING; do
        if grep -qx "serverstop sid=$id" "$dir/transcript" 2>/dev/null ||
            [[ " $stopped " == *" $id "* ]]; then
            verdict=FAIL reasons+=("stopped-$id")
        fi
    done
    local reports fertig confirmed
    reports=$(grep -cE 'T[A-Za-z0-9]+Error: ' <<<"$console" || true)
    fertig=$(grep -cx 'Fertig' <<<"$console" || true)
    confirmed=$(grep -c 'Beende Server... OK' <<<"$console" || true)
    if [ "$rc" -eq 0 ] && { [ "$fertig" -ne 1 ] || [ "$reports" -ne 0 ] ||
        [ "$(tail -n 1 <<<"$console")" != Fertig ]; }; then
        verdict=FAIL reasons+=(status0-console)
    fi
    if [ "$rc" -eq 1 ] && { [ "$fertig" -ne 0 ] || [ "$reports" -ne 1 ]; }; then
        verdict=FAIL reasons+=(status1-console)
    fi
    local count=($stopped)
    [ "$confirmed" -gt "${#count[@]}" ] && verdict=FAIL reasons+=(stop-confirmed-not-done)
    # Status 0 tells the scheduler that every due server is down.
    [ "$rc" -eq 0 ] && [ "${#count[@]}" -ne 2 ] && verdict=FAIL reasons+=(status0-left-running)
    echo "$i $rc $ms $verdict ${reasons[*]:-}" >"$dir/result"
    rm -f "$dir/dornick"
}
export -f run_one write_settings

step "Running $runs runs, $jobs side by side"
soak_start=$SECONDS
seq 1 "$runs" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
soak_time=$((SECONDS - soak_start))

step "Soak summary"
cat "$WORK"/run-*/result | sort -n >"$WORK/results"
total=$(wc -l <"$WORK/results")
printf 'runs: %d in %d s (seed %s), under the sanitizers: %d\n' "$total" "$soak_time" "$seed" \
    "$(find "$WORK" -name asan | wc -l)"
printf 'exit status 0: %d, exit status 1: %d\n' "$(awk '$2 == 0' "$WORK/results" | wc -l)" \
    "$(awk '$2 == 1' "$WORK/results" | wc -l)"
awk '{ if ($3 > max) max = $3; if ($3 >= 5000) waited++; sum += $3 }
     END { printf "run time: mean %d ms, longest %d ms; runs that sat out a read timeout: %d\n",
           sum / NR, max, waited }' "$WORK/results"
printf 'servers stopped: %s\n' "$(cat "$WORK"/run-*/sim.out | sed -n 's/^\(server [0-9-]*\) stopped.*/\1/p' |
    sort | uniq -c | awk '{ printf "%s %s: %d, ", $2, $3, $1 }')"
failures=$(awk '$4 == "FAIL"' "$WORK/results" | wc -l)
printf 'failed runs: %d\n' "$failures"
for reason in hang crash stderr stopped-1 stopped-2 stopped-3 status0-console status1-console \
    stop-confirmed-not-done status0-left-running; do
    printf '  %-24s %d\n' "$reason" "$(awk -v r="$reason" '{ for (i = 5; i <= NF; i++) if (index($i, r) == 1) { n++; break } }
        END { print n + 0 }' "$WORK/results")"
done
awk '$4 == "FAIL" { print $1, $5, $6, $7 }' "$WORK/results" | head -n 10 |
    while read -r n why; do
        echo "  run $n ($why): $(grep -v '^server\|^login\|^permission' "$WORK/run-$n/instance.scenario" |
            tr '\n' ';')"
    done

if [ "${RESOURCES:-1}" != 0 ]; then
    step "Resource runs"
    resource() { # name, rule; prints peak memory and time of dornick
        local dir="$WORK/$1" sim port rc=0
        mkdir -p "$dir"
        { echo "$2"; instance; } >"$dir/instance.scenario"
        printf '[Settings]\nHost=127.0.0.1\nPort={port}\nPass=geheim\nTimeToLive=1000\nExclude=1\n' \
            >"$dir/dornick.ini.in"
        cp "$DORNICK" "$dir/dornick"
        "$TS3SIM" --scenario "$dir/instance.scenario" --connections 1 >"$dir/sim.out" &
        sim=$!
        write_settings "$dir"
        /usr/bin/time -f '%M %e' -o "$dir/time" timeout 120 "$dir/dornick" >"$dir/out" || rc=$?
        wait "$sim" || true
        read -r kb secs < <(tail -n 1 "$dir/time")
        printf '%-34s exit %d, peak RSS %d MiB, %s s, last line: %s\n' "$1" "$rc" $((kb / 1024)) \
            "$secs" "$(tr -d '\r' <"$dir/out" | grep -v '^Entweder\|^Tritt' | tail -n 1 | cut -c1-60)"
    }
    resource plain-run ""
    resource endless-200MB "on serverlist fault endless count=209715200"
    resource trickle-4.5s-x3 "on use sid=4 fault trickle pause=4500 count=5"
fi

[ "$failures" -eq 0 ]
