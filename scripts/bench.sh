#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints their figures:
#  1. reading a big "serverlist" reply through the client library, against a hand-written loop on
#     the same kind of loopback socket: time per reply, MB/s, growth with size, peak memory;
#  2. a whole dornick run with 8,000 round trips against the simulator, against a hand-written
#     loop doing the same work (command lines, console lines, a look at the settings file), and
#     against the same loop with the library's check before each write;
#  3. the same dornick run over SSH against over raw TCP (the simulator's SSH endpoint, whose
#     relay to its query adds a loopback hop of its own to every round trip).
#  4. WebQuery: the JSON parsers on a 200,000-record body, and a server list over HTTP through
#     the WebQuery connection and reader against a hand-written libcurl + nlohmann/json loop.
# Usage: scripts/bench.sh [all|serverlist|run|ssh|web] [--repeat N] [--pin apart|same]
# KESTRIN_BENCH_DORNICK=PATH times another dornick build (a patched copy, say) in the same way.
# --pin places the simulator and the client of the runs (2. and 3.) on CPUs of their own
# ("apart": the simulator on CPU 1, the client on CPU 0, as a server that has its own machine)
# or on one ("same": both on CPU 0, where every microsecond the client spends is on the round
# trip's path). Unpinned, the scheduler decides anew from run to run whether the two share a
# CPU, and that decision sways a run's time more than the client's own work does.
# The machine is shared: run it when nothing else is building, and read the figures as medians.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIN_BENCH_BUILD:-$root/build-bench}
what=all
repeat=5
pin=
while [ $# -gt 0 ]; do
    case "$1" in
        all | serverlist | run | ssh | web) what=$1 ;;
        --repeat) repeat=$2; shift ;;
        --pin) pin=$2; shift ;;
        *) echo "usage: scripts/bench.sh [all|serverlist|run|ssh|web] [--repeat N] [--pin apart|same]" >&2; exit 2 ;;
    esac
    shift
done

# The CPUs the simulator and the clients run on: any, or as --pin asks.
sim_cpu=()
client_cpu=()
case "$pin" in
    "") ;;
    apart) sim_cpu=(taskset -c 1); client_cpu=(taskset -c 0) ;;
    same) sim_cpu=(taskset -c 0); client_cpu=(taskset -c 0) ;;
    *) echo "--pin takes apart or same" >&2; exit 2 ;;
esac
if [ "$pin" = apart ] && [ "$(nproc)" -lt 2 ]; then
    echo "--pin apart needs two CPUs" >&2
    exit 2
fi

servers=2000           # all online and past the limit: 4 round trips each
records=(2000 20000 200000)

work=$(mktemp -d)
sim_pid=
# A run that failed leaves its simulator waiting for a connection.
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

build_all() {
    "$root/scripts/deps.sh" core bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIN_BENCH=ON \
        -DKESTRIN_TESTS=OFF >/dev/null
    ninja -C "$build" -j2 serverlist_bench serverlist_memory roundtrip_baseline dornick ts3sim \
        json_parser_bench json_parser_memory web_serverlist_bench web_serverlist_memory >/dev/null
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# --- 1. server list read -----------------------------------------------------------------------

serverlist() {
    local bench=$build/bench
    echo "== Server list read (loopback, medians of $repeat repetitions)"
    "$bench/serverlist_memory" compare 2000
    "$bench/serverlist_bench" --benchmark_repetitions="$repeat" --benchmark_report_aggregates_only=true \
        --benchmark_filter='^(ClientServerList|HandLoop|Loopback|Phase)' \
        --benchmark_out="$work/serverlist.csv" --benchmark_out_format=csv >"$work/serverlist.txt" 2>&1
    grep -E '_median' "$work/serverlist.txt" | sed 's/_median//'
    echo
    awk -F, -v OFS= '
        /_median"?,/ {
            gsub(/"/, "", $1); split($1, part, "/")
            ms[part[1] "/" part[2]] = $3; cpu[part[1] "/" part[2]] = $4
            mbs[part[1] "/" part[2]] = $6 / 1e6
        }
        END {
            split("2000 20000 200000", sizes, " ")
            printf "%-9s %12s %9s %12s %9s %8s %10s\n", "records", "client ms", "MB/s", "by hand ms", "MB/s", "ratio", "CPU ratio"
            for (i = 1; i <= 3; i++) {
                n = sizes[i]; c = ms["ClientServerList/" n]; h = ms["HandLoopServerList/" n]
                printf "%-9s %12.2f %9.1f %12.2f %9.1f %7.2fx %9.2fx\n", n, c, mbs["ClientServerList/" n], h, mbs["HandLoopServerList/" n], c / h,
                    cpu["ClientServerList/" n] / cpu["HandLoopServerList/" n]
            }
            printf "growth 20k -> 200k: client %.1fx, by hand %.1fx (linear: 10x)\n",
                ms["ClientServerList/200000"] / ms["ClientServerList/20000"],
                ms["HandLoopServerList/200000"] / ms["HandLoopServerList/20000"]
        }' "$work/serverlist.csv"
    echo
    pairs
    echo
    echo "Peak memory of one read, per reply byte: heap at its peak, the list alone, growth of peak RSS:"
    for n in "${records[@]}"; do
        "$bench/serverlist_memory" client "$n"
        "$bench/serverlist_memory" hand "$n"
    done
}

# The two readers in turn in one process, each pair timed on its own: the median of the pairs'
# ratios, which a machine whose speed drifts between repetitions does not sway.
pairs() {
    echo "Client against hand-written reads in pairs (one process, order swapped every pair):"
    "$build/bench/serverlist_bench" --benchmark_filter='^ClientOverHandPairs' \
        --benchmark_out="$work/pairs.csv" --benchmark_out_format=csv >/dev/null 2>&1
    awk -F, '
        /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i } }
        /^"ClientOverHandPairs/ {
            split($1, part, "/")
            printf "%-9s %5d pairs, median of the ratios %.2fx\n", part[2], $column["pairs"], $column["ratio_median"]
        }' "$work/pairs.csv"
}

# --- 2. a whole dornick run --------------------------------------------------------------------

write_scenario() {
    {
        echo "login serveradmin bench"
        awk -v n="$servers" 'BEGIN { for (i = 1; i <= n; i++)
            printf "server id=%d port=%d status=online clients=3 queryclients=0 maxclients=64 uptime=%d name=Server\\s%d autostart=1 machine_id\n", i, 9986 + i, 90000 + i, i }'
    } >"$work/bench.scenario"
}

# Starts the simulator for one connection; sets sim_pid and sim_port, and with "ssh" as second
# argument ssh_port and ssh_key (the host key's fingerprint) too.
start_simulator() {
    local tag=$1 ssh=()
    [ "${2:-}" = ssh ] && ssh=(--ssh-port 0)
    # The last run's port must not be read as this one's.
    rm -f "$work/$tag.transcript" "$work/$tag.sim"
    "${sim_cpu[@]}" "$build/sim/ts3sim" --scenario "$work/bench.scenario" --connections 1 \
        --transcript "$work/$tag.transcript" "${ssh[@]}" >"$work/$tag.sim" &
    sim_pid=$!
    sim_port=
    for _ in $(seq 1000); do
        sim_port=$(head -n 1 "$work/$tag.sim" 2>/dev/null || true)
        if [[ "$sim_port" =~ ^[0-9]+$ ]]; then
            [ ${#ssh[@]} -eq 0 ] && return
            read -r _ ssh_port ssh_key < <(sed -n 2p "$work/$tag.sim")
            [[ "${ssh_port:-}" =~ ^[0-9]+$ ]] && return
        fi
        sleep 0.01
    done
    echo "the simulator did not start" >&2
    exit 1
}

# A pause before a timed run, the same for every contestant. The settings file was just written,
# and a file changed within the last moments may change again within its time stamps'
# granularity, so the program reads it anew at each look until it has settled (a tenth of a
# second); a settings file a scheduled run meets is older than that. And the first moments after
# the simulator's start are slow and uneven for whichever client meets them.
settle() { sleep 0.2; }

# Runs a command with its output to $1; prints its wall and CPU (user + system) time in ms.
timed() {
    local out=$1 TIMEFORMAT='%3R %3U %3S' times
    shift
    times=$({ time "$@" >"$out" 2>"$out.err"; } 2>&1) ||
        { echo "failed: $*" >&2; cat "$out.err" >&2; tail -n 3 "$out" >&2; exit 1; }
    awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$times"
}

# One run of the program against a fresh simulator, over raw TCP or with "ssh" over SSH;
# prints wall and CPU ms.
run_dornick() {
    local tag=dornick${1:-} connection
    start_simulator "$tag" "${1:-}"
    connection="Port=$sim_port"
    [ "${1:-}" = ssh ] && connection="Protocol=ssh\r\nPort=$ssh_port\r\nHostKey=$ssh_key"
    printf '[Settings]\r\nHost=127.0.0.1\r\n%b\r\nUser=serveradmin\r\nPass=bench\r\nTimeToLive=84600\r\nGoodbye=Der Server wird jetzt beendet\r\nNickname=Wartung\r\n' \
        "$connection" >"$work/dornick/dornick.ini"
    settle
    timed "$work/dornick.console" "${client_cpu[@]}" "$work/dornick/dornick"
    wait "$sim_pid"
    sim_pid=
    [ "$(grep -c '^Beende Server\.\.\. OK' "$work/dornick.console")" -eq "$servers" ] ||
        { echo "dornick did not stop every server" >&2; exit 1; }
}

run_dornick_ssh() { run_dornick ssh; }

# The hand-written loop; with "checked" as argument, it also takes what the socket holds before
# each line it writes, as the library does.
run_baseline() {
    local tag=baseline${1:-} option=()
    [ "${1:-}" = checked ] && option=(--take-waiting)
    start_simulator "$tag"
    settle
    timed "$work/$tag.out" "${client_cpu[@]}" "$build/bench/roundtrip_baseline" "${option[@]}" \
        "$sim_port" serveradmin bench Wartung "Der Server wird jetzt beendet" \
        "$work/dornick/dornick.ini"
    wait "$sim_pid"
    sim_pid=
}

run_baseline_checked() { run_baseline checked; }

# The scenario and the program under test in its folder.
prepare_runs() {
    write_scenario
    mkdir -p "$work/dornick"
    cp "${KESTRIN_BENCH_DORNICK:-$build/tool/dornick}" "$work/dornick/dornick"
}

# Runs each contestant (NAME=FUNCTION) once per round, $repeat rounds, which one goes first
# rotated from round to round; their wall and CPU ms go to $work/NAME.times, round by round.
interleave() {
    local entries=("$@") entry k i
    for entry in "${entries[@]}"; do : >"$work/${entry%%=*}.times"; done
    for k in $(seq "$repeat"); do
        for i in $(seq 0 $(($# - 1))); do
            entry=${entries[$(((k - 1 + i) % $#))]}
            ${entry#*=} >>"$work/${entry%%=*}.times"
        done
    done
}

# The median of one column (1: wall, 2: CPU) of a .times file.
median_of() { cut -d' ' -f"$2" "$work/$1.times" | median; }

# The ratios of the runs taken in turn, pair by pair (column as above).
pair_ratios() {
    paste -d' ' <(cut -d' ' -f"$3" "$work/$1.times") <(cut -d' ' -f"$3" "$work/$2.times") |
        awk '{ printf "%.4f\n", $1 / $2 }'
}

# The median of those ratios: what a machine whose speed drifts between pairs does not sway.
median_of_pairs() { pair_ratios "$@" | median; }

# Where that median lies with 95% confidence, whatever the ratios' spread: between the ratios
# of ranks n/2 - 0.98 sqrt(n) and n/2 + 1 + 0.98 sqrt(n), rounded outward. Fewer than eight
# pairs bound nothing, shown as "?".
interval_of_pairs() {
    pair_ratios "$@" | sort -n | awk '{ v[NR] = $1 } END {
        h = 0.98 * sqrt(NR); j = int(NR / 2 - h); k = NR / 2 + 1 + h
        k = (k == int(k)) ? k : int(k) + 1
        if (j < 1 || k > NR) print "?"; else printf "%.2f-%.2f\n", v[j], v[k] }'
}

program_run() {
    echo "== A whole dornick run: $servers servers past the limit, $((servers * 4)) round trips" \
        "after login and serverlist ($repeat runs each, interleaved${pin:+, simulator and client pinned $pin})"
    prepare_runs
    interleave dornick=run_dornick baseline=run_baseline checked=run_baseline_checked
    # All must have sent exactly the same command lines.
    cmp -s "$work/dornick.transcript" "$work/baseline.transcript" &&
        cmp -s "$work/dornick.transcript" "$work/baselinechecked.transcript" ||
        { echo "dornick and the baseline sent different command lines" >&2; exit 1; }
    local d b dc bc
    d=$(median_of dornick 1)
    b=$(median_of baseline 1)
    dc=$(median_of dornick 2)
    bc=$(median_of baseline 2)
    echo "dornick wall ms:    $(cut -d' ' -f1 "$work/dornick.times" | tr '\n' ' ')"
    echo "by hand wall ms:    $(cut -d' ' -f1 "$work/baseline.times" | tr '\n' ' ')"
    awk -v d="$d" -v b="$b" -v dc="$dc" -v bc="$bc" -v n="$((servers * 4 + 2))" 'BEGIN {
        printf "median wall: dornick %d ms, by hand %d ms, ratio %.2fx (%.1f us per round trip for dornick)\n", d, b, d / b, d * 1000 / n
        printf "median CPU of the client process: dornick %d ms, by hand %d ms, ratio %.2fx\n", dc, bc, dc / bc }'
    awk -v w="$(median_of_pairs dornick baseline 1)" -v c="$(median_of_pairs dornick baseline 2)" \
        -v i="$(interval_of_pairs dornick baseline 1)" \
        'BEGIN { printf "median of the pairs'"'"' ratios: wall %.2fx (95%% interval %s), CPU %.2fx\n", w, i, c }'
    # The library takes what the socket holds before each line it writes (a reply nobody asked
    # for must not pass for the next one's); the same loop with that check, for comparison.
    awk -v w="$(median_of_pairs dornick checked 1)" -v c="$(median_of_pairs dornick checked 2)" \
        -v i="$(interval_of_pairs dornick checked 1)" -v o="$(median_of_pairs checked baseline 1)" 'BEGIN {
        printf "against the hand-written loop that also makes the check before each line: wall %.2fx (95%% interval %s), CPU %.2fx (the check alone: wall %.2fx)\n", w, i, c, o }'
}

ssh_run() {
    echo "== The same dornick run over SSH and over raw TCP ($repeat runs each, interleaved)"
    prepare_runs
    interleave raw=run_dornick ssh=run_dornick_ssh
    # Over SSH there is no "login" line; everything after it must be the same.
    cmp -s <(tail -n +2 "$work/dornick.transcript") "$work/dornickssh.transcript" ||
        { echo "dornick sent other command lines over SSH" >&2; exit 1; }
    local r s rc sc
    r=$(median_of raw 1)
    s=$(median_of ssh 1)
    rc=$(median_of raw 2)
    sc=$(median_of ssh 2)
    echo "raw TCP wall ms:    $(cut -d' ' -f1 "$work/raw.times" | tr '\n' ' ')"
    echo "SSH wall ms:        $(cut -d' ' -f1 "$work/ssh.times" | tr '\n' ' ')"
    awk -v r="$r" -v s="$s" -v rc="$rc" -v sc="$sc" -v n="$((servers * 4 + 1))" 'BEGIN {
        printf "median wall: raw %d ms, SSH %d ms, ratio %.2fx (%.1f vs %.1f us per round trip)\n", r, s, s / r, r * 1000 / (n + 1), s * 1000 / n
        printf "median CPU of dornick: raw %d ms, SSH %d ms, ratio %.2fx\n", rc, sc, sc / rc }'
}

# --- 4. WebQuery ------------------------------------------------------------------------------

web() {
    local bench=$build/bench
    echo "== JSON parsers on a 200,000-record serverlist body (medians of $repeat repetitions)"
    "$bench/json_parser_memory" compare 2000
    "$bench/json_parser_bench" --benchmark_repetitions="$repeat" --benchmark_report_aggregates_only=true \
        2>&1 | grep -E '_median' | sed 's/_median//'
    echo "Peak heap of one read beyond the body, per body byte (the list itself is 0.67):"
    for parser in simdjson-ondemand simdjson-dom nlohmann-dom nlohmann-sax; do
        "$bench/json_parser_memory" "$parser"
    done
    echo
    echo "== Server list over HTTP: WebQuery connection and reader against the hand-written loop"
    "$bench/web_serverlist_bench" --benchmark_filter='Pairs' 2>&1 | grep Pairs
    "$bench/web_serverlist_memory" client
    "$bench/web_serverlist_memory" hand
}

build_all
case "$what" in
    serverlist) serverlist ;;
    run) program_run ;;
    ssh) ssh_run ;;
    web) web ;;
    all) serverlist; echo; program_run; echo; ssh_run; echo; web ;;
esac
