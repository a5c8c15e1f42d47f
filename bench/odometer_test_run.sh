#!/usr/bin/env bash
# The odometer's Test button running for 100,000 ticks (6,000,000 ms of form
# time), whole program, headless.
set -euo pipefail
program=${1:-build/desktop/tabulon-samples}
script=$(mktemp --suffix=.tscript)
trap 'rm -f "$script"' EXIT
printf 'click "Test"\nwait 6000000\n' > "$script"
bash "$(dirname "$0")/time_script.sh" "$program" "$script" "${2:-7}"
