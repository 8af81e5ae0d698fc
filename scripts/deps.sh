#!/usr/bin/env bash
# Installs the Debian packages a task needs, only when one is missing.
# Usage: scripts/deps.sh core|bench|fuzz|windows|valgrind|package ...
set -euo pipefail

packages=()
for group in "$@"; do
    case "$group" in
        core) packages+=(cmake ninja-build g++ pkg-config libasio-dev libssh-dev libgtest-dev libgmock-dev) ;;
        bench) packages+=(libbenchmark-dev) ;;
        fuzz) packages+=(clang libclang-rt-14-dev) ;;
        windows) packages+=(g++-mingw-w64-x86-64-posix wine64) ;;
        valgrind) packages+=(valgrind) ;;
        package) packages+=(unzip) ;;
        *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
