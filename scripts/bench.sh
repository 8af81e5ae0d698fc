#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints their figures:
#  1. reading a big "serverlist" reply through the client library, against a hand-written loop on
#     the same kind of loopback socket: time per reply, MB/s, growth with size, peak memory;
#  2. a whole dornick run with 16,000 round trips (4,000 servers) against the simulator, against a
#     hand-written loop doing the same work (command lines, console lines, a look at the settings
#     file), against the same loop with the library's check before each write, and against a
#     plain C client doing all of dornick's work (c_client, the second yardstick);
#  3. the same dornick run over SSH against over raw TCP (the simulator's SSH endpoint, whose
#     relay to its query adds a loopback hop of its own to every round trip);
#  4. a 40,000-record server list (about 12 MB) read by the library and by the C client, each a
#     program of its own against the same loopback server, and the peak heap of each;
#  5. 100,000 event lines taken with WaitForEvent, against a hand-written C++ loop taking them into
#     the same values and against the C client reading the same stream;
#  6. process start: dornick and the C client with --version, and with a port that refuses, and
#     a C++ program that only prints a line (what loading the C++ runtime costs);
#  7. with "instructions" only: each contestant once under callgrind, its instruction count;
#  8. WebQuery: the JSON parsers on a 200,000-record body, and a server list over HTTP through
#     the WebQuery connection and reader against a hand-written libcurl + nlohmann/json loop.
# Usage: scripts/bench.sh [all|serverlist|run|ssh|list|events|start|instructions|web] [--repeat N]
#                         [--pin apart|same] [--servers N] [--list-records N]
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
servers=4000           # all online and past the limit: 4 round trips each
list_records=40000     # the list read against the C client, under dornick's 16 MiB bound
while [ $# -gt 0 ]; do
    case "$1" in
        all | serverlist | run | ssh | list | events | start | instructions | web) what=$1 ;;
        --repeat) repeat=$2; shift ;;
        --pin) pin=$2; shift ;;
        --servers) servers=$2; shift ;;
        --list-records) list_records=$2; shift ;;
        *) echo "usage: scripts/bench.sh [all|serverlist|run|ssh|list|events|start|instructions|web]" \
               "[--repeat N] [--pin apart|same] [--servers N] [--list-records N]" >&2; exit 2 ;;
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

records=(2000 20000 200000)
events=100000          # the event lines read against the C client

work=$(mktemp -d)
sim_pid=
sender_pid=
# A run that failed leaves its simulator waiting for a connection; the sender serves until told.
cleanup() {
    local pid
    for pid in $sim_pid $sender_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

build_all() {
    "$root/scripts/deps.sh" core bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIN_BENCH=ON \
        -DKESTRIN_TESTS=OFF >/dev/null
    ninja -C "$build" -j2 serverlist_bench serverlist_memory roundtrip_baseline dornick ts3sim \
        c_client cxx_floor library_reader hand_reader stream_sender json_parser_bench json_parser_memory \
        web_serverlist_bench web_serverlist_memory web_run_bench >/dev/null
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

# The settings of a run (goodbye and nickname set) for the simulator just started, in dornick's
# folder; with "ssh" as argument, over SSH.
write_settings() {
    local connection="Port=$sim_port"
    [ "${1:-}" = ssh ] && connection="Protocol=ssh\r\nPort=$ssh_port\r\nHostKey=$ssh_key"
    printf '[Settings]\r\nHost=127.0.0.1\r\n%b\r\nUser=serveradmin\r\nPass=bench\r\nTimeToLive=84600\r\nGoodbye=Der Server wird jetzt beendet\r\nNickname=Wartung\r\n' \
        "$connection" >"$work/dornick/dornick.ini"
}

# One run of the program against a fresh simulator, over raw TCP or with "ssh" over SSH;
# prints wall and CPU ms.
run_dornick() {
    local tag=dornick${1:-}
    start_simulator "$tag" "${1:-}"
    write_settings "${1:-}"
    settle
    timed "$work/dornick.console" "${client_cpu[@]}" "$work/dornick/dornick"
    wait "$sim_pid"
    sim_pid=
    [ "$(grep -c '^Beende Server\.\.\. OK' "$work/dornick.console")" -eq "$servers" ] ||
        { echo "dornick did not stop every server" >&2; exit 1; }
}

# The plain C client doing the whole run from the same settings file.
run_c() {
    start_simulator c
    write_settings
    settle
    timed "$work/c.console" "${client_cpu[@]}" "$build/bench/c_client" run "$work/dornick/dornick.ini"
    wait "$sim_pid"
    sim_pid=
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
interval_of_pairs() { pair_ratios "$@" | interval; }

# That range for the numbers on standard input.
interval() {
    sort -n | awk '{ v[NR] = $1 } END {
        h = 0.98 * sqrt(NR); j = int(NR / 2 - h); k = NR / 2 + 1 + h
        k = (k == int(k)) ? k : int(k) + 1
        if (j < 1 || k > NR) print "?"; else printf "%.2f-%.2f\n", v[j], v[k] }'
}

program_run() {
    echo "== A whole dornick run: $servers servers past the limit, $((servers * 4)) round trips" \
        "after login and serverlist ($repeat runs each, interleaved${pin:+, simulator and client pinned $pin})"
    prepare_runs
    interleave dornick=run_dornick baseline=run_baseline checked=run_baseline_checked c=run_c
    # All must have sent exactly the same command lines, and the C client shown the same console.
    cmp -s "$work/dornick.transcript" "$work/baseline.transcript" &&
        cmp -s "$work/dornick.transcript" "$work/baselinechecked.transcript" &&
        cmp -s "$work/dornick.transcript" "$work/c.transcript" ||
        { echo "dornick and the baselines sent different command lines:" >&2
          for who in baseline baselinechecked c; do
              diff "$work/dornick.transcript" "$work/$who.transcript" | head -n 6 | sed "s/^/$who: /" >&2
          done
          exit 1; }
    cmp -s "$work/dornick.console" "$work/c.console" ||
        { echo "dornick and the C client showed different console bytes" >&2; exit 1; }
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
    echo "C client wall ms:   $(cut -d' ' -f1 "$work/c.times" | tr '\n' ' ')"
    pair_line "against the plain C client (target 1.10x)" dornick c
}

# One line of pair ratios of A over B: wall with its 95% interval, CPU; with a fourth argument,
# also the ratio of that column (times taken inside the programs).
pair_line() {
    local label=$1 a=$2 b=$3 inner=${4:-}
    if [ -n "$inner" ]; then
        printf '%s: inside the programs %.2fx (95%% interval %s), ' "$label" \
            "$(median_of_pairs "$a" "$b" "$inner")" "$(interval_of_pairs "$a" "$b" "$inner")"
    else
        printf '%s: ' "$label"
    fi
    printf 'wall %.2fx (95%% interval %s), CPU %.2fx, %d pairs\n' \
        "$(median_of_pairs "$a" "$b" 1)" "$(interval_of_pairs "$a" "$b" 1)" \
        "$(median_of_pairs "$a" "$b" 2)" "$(wc -l <"$work/$a.times")"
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

# --- 4. and 5.: reads by the library and by the C client, each a program of its own --------------

# Starts the loopback server for the reads (list RECORDS, or events COUNT); sets sender_pid,
# sender_port and sender_bytes (the size of what it sends for one command).
start_sender() {
    "$build/bench/stream_sender" "$1" "$2" >"$work/sender.out" &
    sender_pid=$!
    for _ in $(seq 1000); do
        read -r sender_port sender_bytes <"$work/sender.out" || true
        [[ "${sender_port:-}" =~ ^[0-9]+$ ]] && return
        sleep 0.01
    done
    echo "the sender did not start" >&2
    exit 1
}

stop_sender() {
    kill "$sender_pid"
    wait "$sender_pid" 2>/dev/null || true
    sender_pid=
}

# One read by NAME's PROGRAM (library_reader or c_client) of what the sender serves; prints wall
# and CPU ms of the process, then the microseconds the program itself counted from before its
# connection to the last record. What it read (a count and a digest) goes to $work/NAME.read.
read_with() {
    local name=$1 program=$2 times
    shift 2
    times=$(timed "$work/$name.out" "${client_cpu[@]}" "$build/bench/$program" "$1" \
        "$sender_port" "${@:2}")
    sed 's/ us=[0-9]*$//' "$work/$name.out" >>"$work/$name.read"
    echo "$times $(sed -n 's/.* us=//p' "$work/$name.out")"
}

read_list_library() { read_with library library_reader list; }
read_list_c() { read_with c c_client list; }
read_events_library() { read_with library library_reader events "$events"; }
read_events_c() { read_with c c_client events "$events"; }
read_events_hand() { read_with hand hand_reader events "$events"; }

# Both read the same, in every round.
same_reads() {
    [ "$(sort -u "$work/library.read" "$work/c.read" "$work/hand.read" | wc -l)" -eq 1 ] ||
        { echo "the library and its yardsticks read different things:" >&2;
          sort -u "$work/library.read" "$work/c.read" "$work/hand.read" >&2; exit 1; }
    echo "both read: $(head -n 1 "$work/c.read")"
}

# The peak of the heap (bytes asked for and held at once) in one run of a command, by massif.
peak_heap() {
    valgrind --tool=massif --massif-out-file="$work/massif.out" "$@" >/dev/null 2>&1
    grep -o 'mem_heap_B=[0-9]*' "$work/massif.out" | cut -d= -f2 | sort -n | tail -n 1
}

# The figures of one kind of read: "list" of COUNT records against the C client, or "events",
# COUNT of them, against the hand-written C++ loop and the C client; TARGET is the ratio the
# library is asked to stay within against the first yardstick.
compare_reads() {
    local kind=$1 count=$2 target=$3 l c what extra=() readers=(library_reader c_client)
    [ "$kind" = events ] && extra=("$count")
    start_sender "$kind" "$count"
    : >"$work/library.read"
    : >"$work/c.read"
    : >"$work/hand.read"
    if [ "$kind" = list ]; then
        interleave library=read_list_library c=read_list_c
        cp "$work/c.read" "$work/hand.read"
    else
        interleave library=read_events_library hand=read_events_hand c=read_events_c
        readers+=(hand_reader)
    fi
    same_reads
    echo "sent for one command: $sender_bytes bytes ($(awk -v b="$sender_bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MiB)"
    echo "library ms inside:  $(cut -d' ' -f3 "$work/library.times" | awk '{ printf "%.1f ", $1 / 1000 }')"
    echo "C client ms inside: $(cut -d' ' -f3 "$work/c.times" | awk '{ printf "%.1f ", $1 / 1000 }')"
    l=$(median_of library 3)
    c=$(median_of c 3)
    awk -v l="$l" -v c="$c" 'BEGIN { printf "median inside the programs: library %.1f ms, C client %.1f ms\n", l / 1000, c / 1000 }'
    if [ "$kind" = list ]; then
        pair_line "library against the C client (target ${target}x)" library c 3
    else
        echo "hand loop ms inside: $(cut -d' ' -f3 "$work/hand.times" | awk '{ printf "%.1f ", $1 / 1000 }')"
        pair_line "library against the hand-written C++ loop (target ${target}x)" library hand 3
        pair_line "library against the C client" library c 3
    fi
    for what in "${readers[@]}"; do
        printf 'peak heap of %s: %s bytes\n' "$what" \
            "$(peak_heap "$build/bench/$what" "$kind" "$sender_port" "${extra[@]}")"
    done | awk -v b="$sender_bytes" '{ printf "%s (%.2f per byte sent)\n", $0, $(NF - 1) / b }'
    stop_sender
}

list_read() {
    echo "== A server list of $list_records records, read once per program by the library" \
        "(library_reader) and by the plain C client ($repeat reads each, interleaved)"
    compare_reads list "$list_records" 1.15
}

events_read() {
    echo "== $events event lines after servernotifyregister, taken one by one with WaitForEvent" \
        "(library_reader), taken into the same values by a hand-written C++ loop (hand_reader)" \
        "and read by the plain C client ($repeat reads each, interleaved)"
    compare_reads events "$events" 1.2
}

# --- 6. process start ---------------------------------------------------------------------------

# The median (ms) of each command's runs in one hyperfine batch, order as given, one a line.
start_batch() {
    hyperfine -N -i --warmup 3 --runs "$start_runs" --export-csv "$work/start.csv" "$@" \
        >/dev/null 2>&1
    tail -n +2 "$work/start.csv" | awk -F, '{ print $1, $4 * 1000 }'
}

start_time() {
    local closed=9 name k
    echo "== Process start: dornick and the plain C client, $repeat batches of $start_runs runs" \
        "each (hyperfine), the order of the commands turned from batch to batch"
    prepare_runs
    # A port nothing listens on: the connection is refused at once, and both say so alike.
    if (exec 3<>/dev/tcp/127.0.0.1/$closed) 2>/dev/null; then
        echo "port $closed answers on this machine; the refused start needs one that does not" >&2
        exit 1
    fi
    printf '[Settings]\r\nHost=127.0.0.1\r\nPort=%d\r\n' "$closed" >"$work/dornick/dornick.ini"
    "$work/dornick/dornick" >"$work/dornick.refused" || true
    "$build/bench/c_client" run "$work/dornick/dornick.ini" >"$work/c.refused" || true
    cmp -s "$work/dornick.refused" "$work/c.refused" ||
        { echo "dornick and the C client report the refused connection differently" >&2; exit 1; }
    local commands=(
        "dornick-version=$work/dornick/dornick --version"
        "c-version=$build/bench/c_client --version"
        "dornick-refused=$work/dornick/dornick"
        "c-refused=$build/bench/c_client run $work/dornick/dornick.ini"
        "cxx-floor=$build/bench/cxx_floor")
    for name in dornick-version c-version dornick-refused c-refused cxx-floor; do
        : >"$work/$name.times"
    done
    for k in $(seq "$repeat"); do
        local args=() i entry
        for i in 0 1 2 3 4; do
            entry=${commands[$(((k - 1 + i) % 5))]}
            args+=(-n "${entry%%=*}" "${entry#*=}")
        done
        start_batch "${args[@]}" | while read -r name ms; do echo "$ms" >>"$work/$name.times"; done
    done
    for name in version refused; do
        local d c
        d=$(median_of "dornick-$name" 1)
        c=$(median_of "c-$name" 1)
        printf '%-8s median of the batch medians: dornick %.2f ms, C client %.2f ms;' "$name" "$d" "$c"
        printf ' dornick later by %.2f ms (95%% interval %s, target 2 ms)\n' \
            "$(pair_differences "dornick-$name" "c-$name" | median)" \
            "$(pair_differences "dornick-$name" "c-$name" | interval)"
    done
    # A C++ program linked to the shared C++ runtime pays for loading it, whatever it does.
    printf 'a C++ program that prints one line: %.2f ms, later than the C client by %.2f ms' \
        "$(median_of cxx-floor 1)" "$(pair_differences cxx-floor c-version | median)"
    printf ' (95%% interval %s); dornick --version later than it by %.2f ms\n' \
        "$(pair_differences cxx-floor c-version | interval)" \
        "$(pair_differences dornick-version cxx-floor | median)"
}

# A minus B, batch by batch (ms).
pair_differences() {
    paste -d' ' "$work/$1.times" "$work/$2.times" | awk '{ printf "%.4f\n", $1 - $2 }'
}

# --- 7. instructions ----------------------------------------------------------------------------

# The instructions one run of a command executes, by callgrind (the client alone: the simulator
# and the sender run natively).
instructions_of() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1 ||
        { echo "failed under callgrind: $*" >&2; exit 1; }
    awk '/^(summary|totals):/ { printf "%.1f M\n", $2 / 1e6; exit }' "$work/callgrind.out"
}

instructions() {
    echo "== Instructions per contestant (callgrind, one run each)"
    prepare_runs
    local who label command
    for who in dornick baseline c; do
        start_simulator "$who"
        write_settings
        case "$who" in
            dornick) label=dornick; command=("$work/dornick/dornick") ;;
            baseline) label="C++ hand loop (checked)"
                command=("$build/bench/roundtrip_baseline" --take-waiting "$sim_port" serveradmin bench
                    Wartung "Der Server wird jetzt beendet" "$work/dornick/dornick.ini") ;;
            c) label="C client"; command=("$build/bench/c_client" run "$work/dornick/dornick.ini") ;;
        esac
        printf 'whole run, %-25s %s\n' "$label:" "$(instructions_of "${command[@]}")"
        wait "$sim_pid"
        sim_pid=
    done
    start_sender list "$list_records"
    printf 'list of %d, library:          %s\n' "$list_records" \
        "$(instructions_of "$build/bench/library_reader" list "$sender_port")"
    printf 'list of %d, C client:         %s\n' "$list_records" \
        "$(instructions_of "$build/bench/c_client" list "$sender_port")"
    stop_sender
    start_sender events "$events"
    printf '%d events, library:          %s\n' "$events" \
        "$(instructions_of "$build/bench/library_reader" events "$sender_port" "$events")"
    printf '%d events, C client:         %s\n' "$events" \
        "$(instructions_of "$build/bench/c_client" events "$sender_port" "$events")"
    stop_sender
    printf 'start (--version), dornick:    %s\n' "$(instructions_of "$work/dornick/dornick" --version)"
    printf 'start (--version), C client:   %s\n' "$(instructions_of "$build/bench/c_client" --version)"
}

start_runs=50
# --- 8. WebQuery ------------------------------------------------------------------------------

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
    echo "== Server list over HTTP: the client (TKestrinTS3) against the hand-written loop"
    "$bench/web_serverlist_bench" --benchmark_filter='Pairs' 2>&1 | grep Pairs
    "$bench/web_serverlist_memory" client
    "$bench/web_serverlist_memory" hand
    echo
    echo "== A whole run over HTTP: the client against the hand-written loop, request for request"
    "$bench/web_run_bench" 201
}

build_all
case "$what" in
    serverlist) serverlist ;;
    run) program_run ;;
    ssh) ssh_run ;;
    list) list_read ;;
    events) events_read ;;
    start) start_time ;;
    instructions) instructions ;;
    web) web ;;
    all) serverlist; echo; program_run; echo; ssh_run; echo; list_read; echo; events_read; echo
         start_time; echo; web ;;
esac
