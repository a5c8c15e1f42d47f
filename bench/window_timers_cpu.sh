#!/usr/bin/env bash
# CPU of the window over 60 s with the detector and the odometer's Test
# button both running, on a virtual X display, with tones played into a
# private PulseAudio null sink when PulseAudio is installed. Prints each run
# and the median, in % of one core.
# Usage: bench/window_timers_cpu.sh [BENCH_PROGRAM] [RUNS] [SECONDS]
set -euo pipefail
program=${1:-build/desktop/window_timers_cpu}
runs=${2:-3}
seconds=${3:-60}
source "$(dirname "$0")/private_session.sh" bench
for _ in $(seq "$runs"); do
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$program" "$seconds" 2>/dev/null
done | tee "$work/runs.txt"
sort -t: -k2 -n <(awk '{print $0 ":" $7}' "$work/runs.txt") | awk -F: '{a[NR]=$NF} END {printf "median %s %% of one core over %d runs\n", a[int((NR+1)/2)], NR}'
