#!/usr/bin/env bash
# One-command demo: builds dornick and the simulator, starts a simulated TeamSpeak 3 instance
# on a loopback port, runs dornick against it, and shows what was stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh core
echo "Building dornick and the simulator in build/release (the first build takes minutes)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Ninja's own progress: on a terminal one line that counts up, elsewhere a line a step.
NINJA_STATUS="[%f/%t, %es] " ninja -C build/release dornick ts3sim

work=$(mktemp -d)
sim_out="$work/ts3sim.out"
cleanup() {
    [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$root/build/release/sim/ts3sim" --scenario "$root/sim/scenarios/demo.scenario" \
    --connections 1 --transcript "$work/commands.txt" >"$sim_out" &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$sim_out" ] && break
    sleep 0.05
done
port=$(head -n 1 "$sim_out")

# dornick reads its settings from beside its own executable.
cp "$root/build/release/tool/dornick" "$work/"
cat >"$work/dornick.ini" <<INI
[Settings]
Host=127.0.0.1
Port=$port
User=serveradmin
Pass=s3cret
; server 1 is protected; the limit stays at its default of 84600 seconds
Exclude=1
Goodbye=Server wird neu gestartet
Nickname=Wartung
INI

cat <<TXT
The simulated instance (sim/scenarios/demo.scenario) on 127.0.0.1:$port:
  server 1  port 9987  online,  up 200000 s  (excluded in dornick.ini)
  server 2  port 9988  online,  up  90061 s
  server 3  port 9989  online,  up  84600 s  (exactly the limit)
  server 4  port 9990  offline
  server 5  port 9991  online,  up   3600 s

$ dornick
TXT
set +e
"$work/dornick" | tr -d '\r'
status=${PIPESTATUS[0]}
set -e
echo "(exit status $status)"

wait "$sim_pid" || true
sim_pid=
echo
echo "Command lines the instance received:"
sed 's/client_login_password=[^ ]*/client_login_password=***/; s/^/  /' "$work/commands.txt"
echo
echo "What the instance saw:"
tail -n +2 "$sim_out" | sed 's/^/  /'
exit "$status"
