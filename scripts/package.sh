#!/usr/bin/env bash
# Builds dornick's packages and checks them.
#
#   scripts/package.sh              both, the Debian package installed here and checked
#   scripts/package.sh deb          the Debian package alone, built and checked as files:
#                                   nothing is installed, and no root is needed
#   scripts/package.sh deb-install  the Debian package alone, installed here and checked
#   scripts/package.sh zip          the Windows zip alone
#
# The Debian package is built the Debian way (dpkg-buildpackage, debhelper) from a copy of the
# source (a git work tree's tracked and new files, or every file of a tree without git, such as
# a release tarball, but its build folders), with its source package and its -dbgsym package
# beside it, and checked: lintian without errors or warnings, its contents, the settings of its
# units, timers and logrotate file. deb goes no further; it needs the build dependencies
# installed (scripts/deps.sh core package). Otherwise the package is then installed on this
# machine, its units checked (systemd-analyze verify, an exposure of at most 2.0), run without
# arguments against the simulated
# instance through /etc/dornick/dornick.ini, run as its units run it (the unit's own sandbox,
# reproduced by scripts/unit-sandbox.py), an instance of the template units, what a run can see
# in that sandbox (its own settings and logs alone, read-only settings, no core), an upgrade
# that keeps the admin's settings mode and takes them from the service user, a rotation of the
# traffic logs, a user group made beforehand, and purged: nothing is left.
# The Windows zip holds the stripped dornick.exe, example settings and the README.
# All but deb and zip need root (or sudo): they install and purge the package and make the
# service user.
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
what=${1:-all}
case "$what" in
    all | deb | deb-install | zip) ;;
    *) echo "usage: $0 [deb|deb-install|zip]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

say() { printf '== %s\n' "$*"; }
fail() { echo "package.sh: $*" >&2; exit 1; }
# Fails unless the text (a listing, a file) holds a line matching the pattern.
expect() { grep -Eq -- "$2" <<<"$1" || fail "$3"; }

version=$(sed -n 's/^project(Kestrin VERSION \([0-9.]*\) .*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

scratch=$(mktemp -d)
sim_pids=()
stop_sims() { for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
cleanup() {
    stop_sims
    rm -rf "$scratch"
}
trap cleanup EXIT

# Starts a simulated instance (sim/scenarios/demo.scenario: servers 2 and 3 are due, 1 is
# excluded in the test settings) for CONNECTIONS runs; its port in $sim_port, its process in
# $sim_pid, its transcript in $scratch/NAME.transcript once the last connection has ended.
start_sim() {
    local name=$1 connections=$2 out="$scratch/$1.sim"
    "$sim" --scenario "$here/sim/scenarios/demo.scenario" --connections "$connections" \
        --transcript "$scratch/$name.transcript" >"$out" &
    sim_pid=$!
    sim_pids+=("$sim_pid")
    for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
    sim_port=$(head -n 1 "$out")
    [ -n "$sim_port" ] || fail "the simulator did not start"
}
# The servers a simulated instance was told to stop, in order, on one line.
stopped() { sed -n 's/^serverstop sid=\([0-9]*\).*/\1/p' "$scratch/$1.transcript" | tr '\n' ' '; }
# Settings pointing at a simulated instance, written as the admin would: root's, readable by
# the service's group. The password is given as SECRET says (default: Pass=s3cret).
write_settings() {
    local file=$1 port=$2 exclude=$3 secret=${4:-Pass=s3cret}
    printf '[Settings]\nHost=127.0.0.1\nPort=%s\n%s\nExclude=%s\n' "$port" "$secret" "$exclude" |
        $SUDO tee "$file" >/dev/null
    $SUDO chown root:dornick "$file"
    $SUDO chmod 640 "$file"
}
# Runs a command in the sandbox of a unit (and instance), in place of its own.
in_unit() {
    local unit=$1 instance=$2
    shift 2
    "$here/scripts/unit-sandbox.py" "/lib/systemd/system/$unit" $instance --exec -- "$@"
}
apt_install() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null; }
apt_purge() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq dornick >/dev/null; }

# The source's files, NUL-terminated and relative to it: a git work tree's tracked and new files
# as they are (a file deleted there is left out); in a tree without git of its own (a release
# tarball, perhaps unpacked inside another repository) every file but what .gitignore leaves
# out at the top, the build folders among it.
source_files() {
    if [ "$(git -C "$here" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$here")" ]; then
        (cd "$here" && git ls-files -co --exclude-standard -z |
            while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done)
    else
        local inside=${build#"$here"/}
        (cd "$here" && find . -mindepth 1 \( -path ./.git -o -path './build*' -o -path ./out \
            -o -path ./.cache -o -path "./$inside" \) -prune -o \( -type f -o -type l \) \
            ! -name '*.swp' ! -name compile_commands.json -printf '%P\0')
    fi
}

build_deb() {
    say "Debian package in $build"
    if [ "$what" = deb ]; then
        # Nothing is installed on the build host: what is missing is named instead.
        command -v lintian >/dev/null || fail "lintian is missing (scripts/deps.sh core package)"
    else
        "$here/scripts/deps.sh" core package
    fi
    local changelog_version
    changelog_version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
    [ "$changelog_version" = "$version" ] ||
        fail "debian/changelog is at $changelog_version, the project at $version"
    # dpkg-buildpackage writes beside the source tree: a copy of the tracked files, in the build
    # directory, keeps that out of the work tree and its build folders out of the source package.
    src="$build/src/dornick-$version"
    rm -rf "$build/src"
    mkdir -p "$src"
    source_files | (cd "$here" && tar --null -T - -cf -) | tar -xf - -C "$src"
    [ -f "$src/debian/rules" ] || fail "no source files were found in $here"
    local started=$SECONDS
    (cd "$src" && dpkg-buildpackage -us -uc -j"$jobs") >"$build/src/build.log" 2>&1 ||
        { tail -n 40 "$build/src/build.log" >&2
          fail "dpkg-buildpackage failed ($build/src/build.log; missing build dependencies: scripts/deps.sh core package)"; }
    deb="$build/src/dornick_${version}_amd64.deb"
    say "built in $((SECONDS - started)) s: $(cd "$build/src" && ls -- *.deb *.dsc *.tar.* | tr '\n' ' ')"
    for file in "$deb" "$build/src/dornick-dbgsym_${version}_amd64.deb" \
        "$build/src/dornick_${version}.dsc" "$build/src/dornick_${version}.tar.xz"; do
        [ -f "$file" ] || fail "no $file"
    done
}

check_deb() {
    say "lintian"
    local report
    report=$(cd "$build/src" && lintian --fail-on error,warning --display-info --pedantic \
        "dornick_${version}_amd64.changes" 2>&1) || { echo "$report" >&2; fail "lintian failed"; }
    report=$(grep -v '^running with root privileges' <<<"$report" || true)
    [ -z "$report" ] || printf '%s\n' "$report"

    say "checking $(basename "$deb") ($(stat -c %s "$deb") bytes)"
    local files
    files=$(dpkg-deb -c "$deb")
    for path in ./usr/bin/dornick ./etc/dornick/dornick.ini ./usr/share/man/man1/dornick.1.gz \
        ./usr/share/doc/dornick/copyright ./usr/share/doc/dornick/dornick.ini.example \
        ./lib/systemd/system/dornick.service ./lib/systemd/system/dornick.timer \
        ./lib/systemd/system/dornick@.service ./lib/systemd/system/dornick@.timer \
        ./usr/share/bash-completion/completions/dornick ./etc/logrotate.d/dornick \
        ./usr/share/doc/dornick/docs/; do
        expect "$files" " ${path//./\\.}\$" "the package lacks $path"
    done
    ! grep -Eq 'include/|libKestrinTS3|pkgconfig|cmake/' <<<"$files" ||
        fail "the package holds the client library's development files"
    expect "$(dpkg-deb -f "$deb" Depends)" "libc6 \(>= [0-9.]+\).*libstdc\+\+6 \(>= [0-9.]+\)" \
        "the C and C++ libraries are not versioned dependencies"
    # dornick loads libssh, libcurl and OpenSSL when it makes a connection that needs them: no
    # shared library dependency says so.
    # Each by the package of the file it loads, and at least the version it checks for then.
    expect "$(dpkg-deb -f "$deb" Depends)" "libssh-4 \(>= 0\.10\.0\)," "the package does not depend on libssh"
    ! grep -q 'libssh-gcrypt' <<<"$(dpkg-deb -f "$deb" Depends)" ||
        fail "the package takes libssh-gcrypt-4 for libssh, whose libssh-gcrypt.so.4 dornick never loads"
    expect "$(dpkg-deb -f "$deb" Depends)" "libcurl4 \(>= 7\.85\.0\)" "the package does not depend on libcurl"
    expect "$(dpkg-deb -f "$deb" Depends)" "libssl3 \(>= 3\.0\.0\)" "the package does not depend on OpenSSL"
    local control="$scratch/control"
    dpkg-deb -e "$deb" "$control"
    expect "$(cat "$control/conffiles")" "^/etc/dornick/dornick\.ini\$" \
        "the settings are no configuration file"
    expect "$(cat "$control/conffiles")" "^/etc/logrotate\.d/dornick\$" \
        "the logrotate file is no configuration file"
    expect "$(cat "$control/postrm")" "deb-systemd-helper purge 'dornick\.timer'" \
        "purge does not remove the timer's links"
    check_shipped_settings
}

# What the package's files hold, read from the .deb: the timers spread the runs and make up a
# missed one, the services dump no core, the completion is bash's for dornick, and the logs
# are rotated as the service user, never made by logrotate.
check_shipped_settings() {
    local root="$scratch/root" unit
    dpkg-deb -x "$deb" "$root"
    for unit in dornick.timer dornick@.timer; do
        for setting in 'OnCalendar=\*-\*-\* 04:00:00' 'RandomizedDelaySec=30min' \
            'FixedRandomDelay=true' 'Persistent=true'; do
            expect "$(cat "$root/lib/systemd/system/$unit")" "^$setting\$" "$unit lacks $setting"
        done
    done
    for unit in dornick.service dornick@.service; do
        expect "$(cat "$root/lib/systemd/system/$unit")" "^LimitCORE=0\$" "$unit may dump a core"
        ! grep -Eq '^(OnFailure|LoadCredential)=' "$root/lib/systemd/system/$unit" ||
            fail "$unit sets what its comments leave to the admin"
    done
    expect "$(bash -c 'source "$1" && complete -p dornick' - \
        "$root/usr/share/bash-completion/completions/dornick")" "^complete -F _dornick dornick\$" \
        "the completion does not complete dornick"
    local rotation
    rotation=$(cat "$root/etc/logrotate.d/dornick")
    expect "$rotation" "^/var/log/dornick/\*/\*\.log \{\$" "logrotate does not rotate the units' logs"
    for setting in 'su dornick dornick' nocreate missingok; do
        expect "$rotation" "^\s+$setting\$" "the logrotate file lacks $setting"
    done
}

# The installed units: systemd accepts them, and each service is hardened to an exposure of
# at most 2.0.
check_units() {
    local unit exposure
    for unit in dornick.service dornick.timer dornick@.service dornick@.timer; do
        systemd-analyze verify "/lib/systemd/system/$unit" ||
            fail "systemd-analyze verify refuses $unit"
    done
    for unit in dornick.service dornick@.service; do
        exposure=$(systemd-analyze security --offline=true "/lib/systemd/system/$unit" 2>&1 |
            sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
        [ -n "$exposure" ] || fail "no exposure figure for $unit"
        say "$unit: exposure $exposure"
        awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "$unit is exposed $exposure"
    done
}

installed() {
    expect "$(stat -c '%a %U:%G' /etc/dornick/dornick.ini)" "^640 root:dornick\$" \
        "/etc/dornick/dornick.ini is not 640 root:dornick"
    expect "$(getent passwd dornick)" ":/nonexistent:/usr/sbin/nologin\$" \
        "the user dornick has a home or a shell"
    ! ls /etc/systemd/system/*.wants/dornick* >/dev/null 2>&1 ||
        fail "installing enabled a timer"
    local out
    out=$(/usr/bin/dornick --version)
    expect "$out" "^dornick $version " "dornick --version says: $out"
    check_units

    say "dornick without arguments, through /etc/dornick/dornick.ini"
    start_sim main 2
    write_settings /etc/dornick/dornick.ini "$sim_port" 1
    # From another folder, so that nothing beside the program or in the working folder counts.
    out=$(cd / && /usr/bin/dornick) || fail "the run failed: $out"
    expect "$out" "^Fertig" "the run said: $out"

    say "dornick.service's command, in the unit's sandbox"
    out=$("$here/scripts/unit-sandbox.py" /lib/systemd/system/dornick.service -- \
        --log /var/log/dornick/dornick/traffic.log) || fail "the sandboxed run failed: $out"
    expect "$out" "^Fertig" "the sandboxed run said: $out"
    # The simulator writes the transcript when its last connection has ended: the first run
    # stopped the two due servers, the second found none left.
    wait "$sim_pid"
    [ "$(stopped main)" = "2 3 " ] || fail "the runs stopped: $(stopped main)"

    say "an instance of the template units: dornick@second, --config /etc/dornick/second.ini"
    start_sim second 1
    write_settings /etc/dornick/second.ini "$sim_port" "1,2"
    out=$("$here/scripts/unit-sandbox.py" /lib/systemd/system/dornick@.service second -- \
        --log /var/log/dornick/second/traffic.log) || fail "the instance's run failed: $out"
    expect "$out" "^Fertig" "the instance's run said: $out"
    wait "$sim_pid"
    [ "$(stopped second)" = "3 " ] || fail "the instance stopped: $(stopped second)"
    expect "$(stat -c '%a %U' /var/log/dornick/second/traffic.log)" "^600 dornick\$" \
        "the instance's traffic log is not the service user's alone"
    expect "$(cat /var/log/dornick/second/traffic.log)" "client_login_password=\*\*\*" \
        "the traffic log lacks the login"

    say "a run sees its own settings and logs alone, cannot write its settings, dumps no core"
    local unit instance own other
    for unit in dornick.service dornick@.service; do
        if [ "$unit" = dornick.service ]; then
            instance= own=dornick other=second
        else
            instance=second own=second other=dornick
        fi
        in_unit "$unit" "$instance" cat "/etc/dornick/$own.ini" >/dev/null ||
            fail "$unit $instance cannot read its own settings"
        ! in_unit "$unit" "$instance" cat "/etc/dornick/$other.ini" >/dev/null 2>&1 ||
            fail "$unit $instance reads /etc/dornick/$other.ini"
        ! in_unit "$unit" "$instance" cat "/var/log/dornick/$other/traffic.log" >/dev/null 2>&1 ||
            fail "$unit $instance reads the log of $other"
        ! in_unit "$unit" "$instance" sh -c "echo Exclude= >>/etc/dornick/$own.ini" 2>/dev/null ||
            fail "$unit $instance can write its own settings"
        expect "$(in_unit "$unit" "$instance" sh -c 'ulimit -c')" "^0\$" \
            "$unit $instance may dump a core"
    done
    # A KnownHosts or CaFile named relatively lies in the instance's own folder beside its
    # settings; that folder is seen, read-only.
    $SUDO mkdir -p /etc/dornick/second.d
    echo kept | $SUDO tee /etc/dornick/second.d/known_hosts >/dev/null
    expect "$(in_unit dornick@.service second cat /etc/dornick/second.d/known_hosts)" "^kept\$" \
        "the instance does not see its own folder"
    ! in_unit dornick.service "" cat /etc/dornick/second.d/known_hosts >/dev/null 2>&1 ||
        fail "dornick.service sees the folder of the instance second"

    check_rotation
    check_credential

    say "timers enabled as systemctl enable does it"
    $SUDO systemctl --root=/ --quiet enable dornick.timer dornick@second.timer
    ls /etc/systemd/system/timers.target.wants/dornick.timer \
        /etc/systemd/system/timers.target.wants/dornick@second.timer >/dev/null

    say "an upgrade keeps the admin's owner and mode of the settings, never the user's own"
    $SUDO chmod 440 /etc/dornick/dornick.ini
    # As earlier versions left the settings, and had the instances' made.
    $SUDO chown dornick:dornick /etc/dornick/second.ini
    $SUDO chmod 600 /etc/dornick/second.ini
    $SUDO dpkg -i "$scratch/$(basename "$deb")" >/dev/null
    expect "$(stat -c '%a %U:%G' /etc/dornick/dornick.ini)" "^440 root:dornick\$" \
        "reinstalling changed the settings' owner or mode"
    expect "$(stat -c '%a %U:%G' /etc/dornick/second.ini)" "^640 root:dornick\$" \
        "reinstalling left the instance's settings to the service user"
}

# The package's logrotate file, run as the system's logrotate would: the traffic logs become
# .1, still the service user's alone, and the next run makes its log anew.
check_rotation() {
    say "logrotate rotates the traffic logs; the next run makes its own anew"
    $SUDO logrotate --force --state "$scratch/logrotate.state" /etc/logrotate.d/dornick ||
        fail "logrotate refuses /etc/logrotate.d/dornick"
    local log
    for log in /var/log/dornick/dornick/traffic.log /var/log/dornick/second/traffic.log; do
        [ ! -e "$log" ] || fail "logrotate left or made $log"
        expect "$(stat -c '%a %U' "$log.1")" "^600 dornick\$" "$log.1 is not the service user's alone"
    done
    start_sim rotated 1
    write_settings /etc/dornick/second.ini "$sim_port" "1,2"
    local out
    out=$("$here/scripts/unit-sandbox.py" /lib/systemd/system/dornick@.service second -- \
        --log /var/log/dornick/second/traffic.log) || fail "the run after the rotation failed: $out"
    wait "$sim_pid"
    expect "$(stat -c '%a %U' /var/log/dornick/second/traffic.log)" "^600 dornick\$" \
        "the run after the rotation made no traffic log of its own"
}

# The admin's drop-in that hands dornick@second its password as a credential.
credential_drop_in=/etc/systemd/system/dornick@second.service.d
# The password as the man page has it kept: a credential of the instance's unit, from a file
# the run cannot see, named by PassFile.
check_credential() {
    say "dornick@second logs in with its password as a credential, and never sees where it came from"
    $SUDO install -d -m 700 /etc/dornick/credentials
    printf 's3cret\n' | $SUDO install -m 600 /dev/stdin /etc/dornick/credentials/second.pass
    $SUDO mkdir -p "$credential_drop_in"
    printf '[Service]\nLoadCredential=pass:/etc/dornick/credentials/second.pass\n' |
        $SUDO tee "$credential_drop_in/credential.conf" >/dev/null
    start_sim credential 1
    write_settings /etc/dornick/second.ini "$sim_port" "1,2" \
        PassFile=/run/credentials/dornick@second.service/pass
    local out
    out=$("$here/scripts/unit-sandbox.py" /lib/systemd/system/dornick@.service second) ||
        fail "the run with the credential failed: $out"
    expect "$out" "^Fertig" "the run with the credential said: $out"
    wait "$sim_pid"
    [ "$(stopped credential)" = "3 " ] || fail "the run with the credential stopped: $(stopped credential)"
    ! in_unit dornick@.service second cat /etc/dornick/credentials/second.pass >/dev/null 2>&1 ||
        fail "the run reads the file its credential came from"
    $SUDO rm -rf "$credential_drop_in"
}

# Nothing of the package is left: files, settings, logs, unit links, deb-systemd-helper's
# records. The user stays.
purged() {
    local left
    left=$(ls -d /usr/bin/dornick /etc/dornick /var/log/dornick /lib/systemd/system/dornick* \
        /etc/systemd/system/*/dornick* /var/lib/systemd/deb-systemd-helper-enabled/*dornick* \
        /var/lib/systemd/deb-systemd-helper-enabled/*/dornick* 2>/dev/null || true)
    [ -z "$left" ] || fail "purge left: $left"
    getent passwd dornick >/dev/null || fail "purge removed the user dornick"
}

install_deb() {
    # The simulator, from the package's own build tree.
    sim="$src/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)/sim/ts3sim"
    ninja -C "$(dirname "$(dirname "$sim")")" ts3sim >/dev/null
    # A copy apt's sandbox user can read.
    cp "$deb" "$scratch/"
    chmod 755 "$scratch"
    # Leftovers of an earlier run: the package, and its user, so that this install makes it.
    if dpkg-query -W -f='${Status}' dornick 2>/dev/null | grep -q 'ok installed\|config-files'; then
        apt_purge
    fi
    if getent passwd dornick >/dev/null; then $SUDO userdel dornick; fi
    if getent group dornick >/dev/null; then $SUDO groupdel dornick; fi

    say "installing $(basename "$deb")"
    apt_install "$scratch/$(basename "$deb")"
    # The checks in a subshell of their own that stops at the first failure, so that the
    # package is purged after a failure too.
    local status
    set +e
    (
        set -e
        trap 'stop_sims; $SUDO rm -rf "$credential_drop_in"' EXIT
        installed
    )
    status=$?
    set -e
    say "purging dornick"
    apt_purge
    [ "$status" -eq 0 ] || exit "$status"
    purged

    say "installing with a group dornick the admin made beforehand"
    $SUDO userdel dornick
    getent group dornick >/dev/null || $SUDO groupadd dornick
    apt_install "$scratch/$(basename "$deb")"
    expect "$(id -gn dornick)" "^dornick\$" "the user is not in the group dornick"
    expect "$(stat -c '%a %U:%G' /etc/dornick/dornick.ini)" "^640 root:dornick\$" \
        "/etc/dornick/dornick.ini is not 640 root:dornick"
    apt_purge
    purged
}

build_zip() {
    say "Windows zip in $win_build"
    KESTRIN_WIN_BUILD="$win_build" KESTRIN_JOBS="$jobs" "$here/scripts/windows.sh" --build
    rm -rf "$win_build/packages"
    (cd "$win_build" && cpack -G ZIP >/dev/null)
    zip="$win_build/packages/dornick-${version}-win64.zip"
    [ -f "$zip" ] || fail "no $zip"
    local files
    files=$(unzip -Z1 "$zip")
    for name in dornick.exe dornick.ini README.md docs/options.md; do
        expect "$files" "^dornick-${version}-win64/$name\$" "the zip lacks $name"
    done
    # Stripped in the zip, its symbols kept in the build.
    unzip -q -o "$zip" "dornick-${version}-win64/dornick.exe" -d "$scratch"
    ! x86_64-w64-mingw32-objdump -h "$scratch/dornick-${version}-win64/dornick.exe" |
        grep -q '\.debug_info' || fail "dornick.exe in the zip has its symbols"
    x86_64-w64-mingw32-objdump -h "$win_build/tool/dornick.exe.debug" | grep -q '\.debug_info' ||
        fail "no symbols of dornick.exe in $win_build/tool/dornick.exe.debug"
    say "dornick.exe in the zip: $(stat -c %s "$scratch/dornick-${version}-win64/dornick.exe") bytes"
}

if [ "$what" != zip ]; then
    build_deb
    check_deb
    [ "$what" = deb ] || install_deb
fi
[ "$what" = deb ] || [ "$what" = deb-install ] || build_zip
say "packages: ${deb:-} ${zip:-}"
