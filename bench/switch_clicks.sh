#!/usr/bin/env bash
# The light switch clicked 100,000 times, whole program, headless.
set -euo pipefail
program=${1:-build/desktop/tabulon-samples}
script=$(mktemp --suffix=.tscript)
trap 'rm -f "$script"' EXIT
for _ in $(seq 50000); do printf 'click testOnSwitch\nclick testOffSwitch\n'; done > "$script"
bash "$(dirname "$0")/time_script.sh" "$program" "$script" "${2:-7}"
