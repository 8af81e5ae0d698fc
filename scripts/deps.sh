#!/usr/bin/env bash
# Installs the Debian packages a task needs, only when one is missing.
# Usage: scripts/deps.sh core|bench|fuzz|windows|valgrind|package ...
set -euo pipefail

packages=()
lean=()  # installed without their recommended packages
need_sources=no
for group in "$@"; do
    case "$group" in
        # libcurl and nlohmann/json: WebQuery (ServerQuery over HTTP and HTTPS); OpenSSL: the
        # test server's HTTPS and SHA-256 of certificates.
        core) packages+=(cmake ninja-build g++ pkg-config libasio-dev libssh-dev libgtest-dev libgmock-dev
                         libcurl4-openssl-dev nlohmann-json3-dev libssl-dev) ;;
        # simdjson: the other JSON parser, measured against nlohmann/json and the fuzz oracle.
        bench) packages+=(libbenchmark-dev hyperfine valgrind libsimdjson-dev) ;;
        fuzz) packages+=(clang libclang-rt-14-dev libsimdjson-dev) ;;
        # libssh for Windows is built from Debian's source package (scripts/windows.sh), which
        # apt-get source fetches and dpkg-dev unpacks.
        windows) packages+=(g++-mingw-w64-x86-64-posix wine64 libgcrypt-mingw-w64-dev dpkg-dev)
                 need_sources=yes ;;
        valgrind) packages+=(valgrind) ;;
        # The Debian package's build (debhelper; dpkg-dev and fakeroot come with it) and its
        # checks: lintian, the units' sandbox reproduced (bubblewrap, python3-seccomp), and a
        # rotation of the traffic logs.
        # lintian's recommendations would bring some 60 more packages that no check uses.
        package) packages+=(debhelper lintian bubblewrap python3-seccomp unzip logrotate)
                 lean+=(debhelper lintian) ;;
        *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
    esac
done

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# Source packages come from the same mirror and suites as the binary ones.
sources_list=/etc/apt/sources.list.d/kestrin-deb-src.sources
if [ "$need_sources" = yes ] && ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources &&
    ! grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        echo "Adding the Debian source packages to apt ($sources_list)"
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $SUDO tee "$sources_list" >/dev/null
    else
        echo "Adding the Debian source packages to apt (${sources_list%.sources}.list)"
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            $SUDO tee "${sources_list%.sources}.list" >/dev/null
    fi
    $SUDO apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
plain=()
bare=()
for p in "${missing[@]}"; do
    if [[ " ${lean[*]} " == *" $p "* ]]; then bare+=("$p"); else plain+=("$p"); fi
done
[ ${#plain[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${plain[@]}" >/dev/null
[ ${#bare[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
        "${bare[@]}" >/dev/null
