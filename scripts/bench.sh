#!/usr/bin/env bash
# Builds the release configuration and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
for b in build/bench/*; do
  [ -x "$b" ] && "$b"
done
