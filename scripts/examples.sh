#!/usr/bin/env bash
# Runs the examples against the test server, over raw TCP and over SSH (the host key checked
# against the fingerprint the server prints): list_clients, and watch_events for a second,
# which must print the scenario's events; answer_bot on three sessions at once over raw TCP,
# which must answer the message of each.
#
#   scripts/examples.sh EXAMPLES_DIR TS3SIM
#
# EXAMPLES_DIR holds the built list_clients and watch_events; TS3SIM is the test server.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
examples=$1
sim=$2
scenario="$here/examples/clients.scenario"

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "examples.sh: $*" >&2; exit 1; }

# Starts the test server for N connections; sets port, ssh_port and fingerprint.
start_sim() {
    "$sim" --scenario "$scenario" --connections "$1" --ssh-port 0 >"$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 500); do
        if [ "$(wc -l <"$work/sim.out")" -ge 2 ]; then
            port=$(sed -n 1p "$work/sim.out")
            read -r _ ssh_port fingerprint < <(sed -n 2p "$work/sim.out")
            return
        fi
        sleep 0.01
    done
    fail "the test server did not start: $(cat "$work/sim.out")"
}

# answer_bot comes with the static library alone.
bot=
[ -x "$examples/answer_bot" ] && bot=yes
start_sim $([ -n "$bot" ] && echo 7 || echo 4)
expected=$'1\tAnna B.\n2\tBob\t(away)'
out=$("$examples/list_clients" 127.0.0.1 "$port" serveradmin s3cret 1)
[ "$out" = "$expected" ] || fail "list_clients printed: $out"
out=$("$examples/list_clients" 127.0.0.1 "$ssh_port" serveradmin s3cret 1 --ssh "$fingerprint")
[ "$out" = "$expected" ] || fail "list_clients over SSH printed: $out"
out=$("$examples/watch_events" 127.0.0.1 "$port" serveradmin s3cret 1 1)
expected_events='notifycliententerview cfid=0 ctid=1 reasonid=0 clid=4 client_nickname=Carla
notifytextmessage targetmode=3 msg=Hallo Welt invokerid=4 invokername=Carla
notifyclientleftview cfid=1 ctid=0 reasonid=8 clid=4'
# Registered twice, the test server sends its events twice.
[ "$out" = "$expected_events"$'\n'"$expected_events" ] || fail "watch_events printed: $out"
out=$("$examples/watch_events" 127.0.0.1 "$ssh_port" serveradmin s3cret 1 1 --ssh "$fingerprint")
[ "$out" = "$expected_events"$'\n'"$expected_events" ] || fail "watch_events over SSH printed: $out"
if [ -n "$bot" ]; then
    out=$("$examples/answer_bot" serveradmin s3cret 1 1 "127.0.0.1:$port" "127.0.0.1:$port" \
        "127.0.0.1:$port")
    expected_answers=$(printf '127.0.0.1:%s Hallo Welt\n' "$port" "$port" "$port")
    [ "$out" = "$expected_answers" ] || fail "answer_bot printed: $out"
fi
wait "$sim_pid"
sim_pid=
if [ -n "$bot" ]; then
    [ "$(grep -c '^message to server 1: Echo: Hallo Welt$' "$work/sim.out")" = 3 ] ||
        fail "answer_bot's answers did not reach the server: $(cat "$work/sim.out")"
fi
echo "examples: list_clients and watch_events over raw TCP and SSH${bot:+, answer_bot over raw TCP}," \
    "ran as expected"
