#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|asan|default] [cmake --build args...]
# "default" builds the libraries and the program (no tests, no benchmarks) with CMake's default
# generator, so the build keeps working without Ninja too.
# NALO_WERROR=ON in the environment makes every compiler warning an error (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"; shift || true
bash scripts/deps.sh
case "$kind" in
  release) dir=build;      opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNALO_SANITIZE=OFF) ;;
  asan)    dir=build-asan; opts=(-DCMAKE_BUILD_TYPE=Debug -DNALO_SANITIZE=ON) ;;
  default) dir=build-default; opts=(-DCMAKE_BUILD_TYPE=Debug -DNALO_TESTS=OFF -DNALO_BENCH=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
generator=(-G Ninja)
[ "$kind" = default ] && generator=()
cmake -S . -B "$dir" "${generator[@]}" "${opts[@]}" -DNALO_WERROR="${NALO_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "$@"
