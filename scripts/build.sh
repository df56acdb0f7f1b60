#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|asan] [cmake --build args...]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"; shift || true
bash scripts/deps.sh
case "$kind" in
  release) dir=build;      opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNALO_SANITIZE=OFF) ;;
  asan)    dir=build-asan; opts=(-DCMAKE_BUILD_TYPE=Debug -DNALO_SANITIZE=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "$@"
