#!/usr/bin/env bash
# CPU the open window uses in 10 s of idling with no timer running, on a
# virtual X display, and how often its threads woke (context switches).
# Prints the median of a few runs, in ms of CPU and in wake-ups. Any
# further arguments go to the program (bench/shared_idle_cpu.sh gives it a
# form and its database this way).
# Usage: bench/idle_cpu.sh [PROGRAM] [RUNS] [PROGRAM ARGUMENTS...]
set -euo pipefail
program=${1:-build/desktop/tabulon-samples}
runs=${2:-3}
shift $(($# < 2 ? $# : 2))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -s "$program" "$runs" "$@" <<'INNER'
program=$1 runs=$2
shift 2
# CPU time of every thread in ms, from the scheduler's nanosecond counts.
cpu() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%.3f", s / 1e6}'; }
# Times its threads were switched in: each one a wake-up.
wakeups() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}'; }
results=() wakes=()
for _ in $(seq "$runs"); do
  "$program" "$@" >/dev/null 2>&1 &
  pid=$!
  sleep 2   # start-up and the first frame are not idling
  before=$(cpu "$pid") woke=$(wakeups "$pid")
  sleep 10
  after=$(cpu "$pid") woken=$(wakeups "$pid")
  wakes+=("$((woken - woke))")
  kill -TERM "$pid"; wait "$pid" || true
  results+=("$(awk -v a="$after" -v b="$before" 'BEGIN {print a - b}')")
done
printf '%s\n' "${results[@]}" | sort -n | awk '{a[NR]=$1} END {printf "idle CPU over 10 s: median %s ms (%d runs: ", a[int((NR+1)/2)], NR}'
printf '%s ' "${results[@]}"; echo "ms)"
printf '%s\n' "${wakes[@]}" | sort -n | awk '{a[NR]=$1} END {printf "wake-ups over 10 s: median %s (%d runs: ", a[int((NR+1)/2)], NR}'
printf '%s ' "${wakes[@]}"; echo ")"
INNER
