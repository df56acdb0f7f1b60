#!/usr/bin/env bash
# Builds the release configuration and runs the benchmarks (build/bench/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
benches=()
for b in build/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] && benches+=("$b")
done
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark was built: build/bench/ holds no program." >&2
  if grep -q '^NALO_BENCH:BOOL=OFF' build/CMakeCache.txt 2>/dev/null; then
    echo "bench.sh: build/ is configured without them (NALO_BENCH=OFF); turn them on and run again:" >&2
    echo "    cmake -S . -B build -DNALO_BENCH=ON && bash scripts/bench.sh" >&2
  else
    echo "bench.sh: build them with 'cmake -S . -B build -DNALO_BENCH=ON && bash scripts/build.sh release' and look at the build's output." >&2
  fi
  exit 1
fi
for b in "${benches[@]}"; do
  "$b"
done
