#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh asan
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
# The tests never touch the real settings: every test process gets temporary registry trees.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export NALO5_USER_REGISTRY="$tmp/user-registry.ini" NALO5_MACHINE_REGISTRY="$tmp/machine-registry.ini"
cd build-asan
# Many tests wait on a disk's sync, a child process or a print server rather than on the processor:
# on a machine of fewer than four cores, four run at once (on two cores the suite then takes a sixth less).
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
ctest --output-on-failure -j"$jobs" --timeout 300 "$@"
