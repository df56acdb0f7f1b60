#!/usr/bin/env bash
# Builds and starts the program on the database in its program folder. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
exec ./build/bin/Nalo5 "$@"
