#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, then
# configures build/ and builds it: everything, or only the targets named on
# the command line. With nothing to install and a sound configuration it
# prints nothing but the build's own progress.
#
# SPACEWARDEN_WERROR=ON|OFF sets the warnings-as-errors switch; unset, the
# build keeps the value it has (OFF for a new one).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -v '^\s*\(#\|$\)' scripts/packages.txt)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${SPACEWARDEN_WERROR:-}" ] && options+=("-DSPACEWARDEN_WERROR=$SPACEWARDEN_WERROR")
# The configure step's report only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B build "${options[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build "${targets[@]}"
