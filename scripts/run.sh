#!/usr/bin/env bash
# Builds the program and runs it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
dir=${BUILD_DIR:-build}
if [ $# -eq 0 ]; then
  set -- --script examples/lights.tscript
fi
exec "$dir/desktop/tabulon-samples" "$@"
