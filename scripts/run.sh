#!/usr/bin/env bash
# Builds the program and runs it: with no arguments it opens the window;
# arguments go to the program (--script FILE runs it headless).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
dir=${BUILD_DIR:-build}
exec "$dir/desktop/tabulon-samples" "$@"
