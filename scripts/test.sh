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
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
