#!/usr/bin/env bash
# Builds dornick's packages and checks them:
#   1. the Debian package dornick_<version>_amd64.deb: its files, its configuration file and
#      maintainer script, then installed on this machine, run from the installed files
#      (--version, and a dry run against the simulated instance), and purged again;
#   2. the Windows zip (dornick.exe, example settings, README), from the MinGW-w64 build.
# Needs root (or sudo) for installing the package.
#
# Environment:
#   KESTRIN_PACKAGE_BUILD   build directory of the Debian package (default: build/package)
#   KESTRIN_WIN_BUILD       Windows build directory (default: build-win), see scripts/windows.sh
#   KESTRIN_JOBS            parallel build jobs (default: 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIN_PACKAGE_BUILD:-$here/build/package}
win_build=${KESTRIN_WIN_BUILD:-$here/build-win}
jobs=${KESTRIN_JOBS:-2}
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

say() { printf '== %s\n' "$*"; }
fail() { echo "package.sh: $*" >&2; exit 1; }
# Fails unless the text (a listing, a file) holds a line matching the pattern.
expect() { grep -Eq -- "$2" <<<"$1" || fail "$3"; }

scratch=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

say "Debian package in $build"
"$here/scripts/deps.sh" core package
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKESTRIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target dornick ts3sim
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$build/packages/dornick_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

say "checking $(basename "$deb")"
files=$(dpkg-deb -c "$deb")
for path in ./usr/bin/dornick ./etc/dornick/dornick.ini ./usr/share/doc/dornick/README.md \
    ./usr/share/doc/dornick/dornick.ini.example ./usr/lib/systemd/system/dornick.service \
    ./usr/lib/systemd/system/dornick.timer; do
    expect "$files" " ${path//./\\.}\$" "the package lacks $path"
done
expect "$files" "^-rw------- .* \./etc/dornick/dornick\.ini\$" "the settings are not mode 600"
! grep -Eq 'include/|libKestrinTS3|pkgconfig' <<<"$files" ||
    fail "the package holds the client library's development files"
expect "$(dpkg-deb -f "$deb" Package Version Architecture)" "^Architecture: amd64\$" \
    "not an amd64 package"
control="$scratch/control"
dpkg-deb -e "$deb" "$control"
expect "$(cat "$control/conffiles")" "^/etc/dornick/dornick\.ini\$" \
    "the settings are no configuration file"
expect "$(cat "$control/postinst")" "useradd --system" "postinst makes no service user"
units="$scratch/units"
dpkg-deb -x "$deb" "$units"
service=$(cat "$units/usr/lib/systemd/system/dornick.service")
for line in "Type=oneshot" "ExecStart=/usr/bin/dornick --config /etc/dornick/dornick.ini" \
    "User=dornick" "ProtectSystem=strict" "NoNewPrivileges=yes" "PrivateTmp=yes"; do
    expect "$service" "^$line\$" "dornick.service lacks $line"
done
timer=$(cat "$units/usr/lib/systemd/system/dornick.timer")
expect "$timer" "^Persistent=true\$" "dornick.timer is not persistent"
expect "$timer" "^OnCalendar=" "dornick.timer has no calendar"

say "installing $(basename "$deb")"
# A copy apt's sandbox user can read.
cp "$deb" "$scratch/"
chmod 755 "$scratch"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$scratch/$(basename "$deb")" \
    >/dev/null
installed() {
    expect "$(stat -c '%a %U:%G' /etc/dornick/dornick.ini)" "^600 dornick:dornick\$" \
        "/etc/dornick/dornick.ini is not 600 and the service user's"
    [ ! -e /etc/systemd/system/timers.target.wants/dornick.timer ] ||
        fail "the timer was enabled by installing"
    out=$(/usr/bin/dornick --version)
    expect "$out" "^dornick $version " "dornick --version says: $out"

    # A dry run from the installed files against the simulated instance: it lists, says what
    # it would do, and sends nothing that changes a server.
    printf '[Settings]\nHost=127.0.0.1\nPort=%s\nPass=s3cret\nExclude=1\n' "$port" \
        >"$scratch/dry.ini"
    out=$(/usr/bin/dornick --dry-run --config "$scratch/dry.ini") ||
        fail "the dry run failed: $out"
    expect "$out" "^Probelauf: 2 von 5 Servern würden beendet\." "dry run said: $out"
}
# Serves one connection: the dry run's.
"$build/sim/ts3sim" --scenario "$here/sim/scenarios/demo.scenario" --connections 1 \
    --transcript "$scratch/transcript" >"$scratch/sim.out" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$scratch/sim.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$scratch/sim.out")
status=0
(installed) || status=$?
# ts3sim ends with the dry run's connection and writes what it received.
if [ "$status" -eq 0 ]; then
    wait "$sim_pid"
    sim_pid=
    [ "$(cat "$scratch/transcript")" = "$(printf 'login client_login_name=serveradmin client_login_password=s3cret\nserverlist')" ] ||
        { echo "package.sh: the dry run sent: $(cat "$scratch/transcript")" >&2; status=1; }
fi
say "purging dornick"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq dornick >/dev/null
[ ! -e /usr/bin/dornick ] && [ ! -e /etc/dornick/dornick.ini ] || fail "purge left files"
[ "$status" -eq 0 ] || exit "$status"

say "Windows zip in $win_build"
KESTRIN_WIN_BUILD="$win_build" KESTRIN_JOBS="$jobs" "$here/scripts/windows.sh" --build
rm -rf "$win_build/packages"
(cd "$win_build" && cpack -G ZIP >/dev/null)
zip="$win_build/packages/dornick-${version}-win64.zip"
[ -f "$zip" ] || fail "no $zip"
files=$(unzip -Z1 "$zip")
for name in dornick.exe dornick.ini README.md; do
    expect "$files" "^dornick-${version}-win64/$name\$" "the zip lacks $name"
done

say "packages: $deb $zip"
