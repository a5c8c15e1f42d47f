#!/usr/bin/env bash
# The detector running for one hour of form time (36,000 ticks), whole program, headless.
set -euo pipefail
program=${1:-build/desktop/tabulon-samples}
script=$(mktemp --suffix=.tscript)
trap 'rm -f "$script"' EXIT
printf 'click "Start Detector"\nwait 3600000\n' > "$script"
bash "$(dirname "$0")/time_script.sh" "$program" "$script" "${2:-7}" --seed 1
