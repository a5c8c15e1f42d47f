#!/usr/bin/env bash
# CPU the open window uses in 10 s of idling with no timer running, on a
# virtual X display, and how often its threads woke. Prints the median of a
# few runs: CPU in ms (every thread's run time, from the scheduler's
# nanosecond counts in /proc/PID/task/*/schedstat) and wake-ups (voluntary
# context switches: each one a thread that slept and was woken). A program
# that is not running at the end of the window is an error, not a 0. Any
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
set -euo pipefail
program=$1 runs=$2
shift 2
# The window's process, still running, is the program that was started.
alive() {
  [ -r /proc/"$1"/exe ] && [ "$(readlink /proc/"$1"/exe)" = "$(readlink -f "$program")" ] || {
    echo "idle_cpu.sh: $program (pid $1) is not running ${2:-}; its output:" >&2; cat "$log" >&2; exit 1; }
}
cpu() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%.3f", s / 1e6}'; }
wakeups() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s}'; }
log=$(mktemp)
results=() wakes=()
for _ in $(seq "$runs"); do
  "$program" "$@" >"$log" 2>&1 &
  pid=$!
  sleep 2   # start-up and the first frame are not idling
  alive "$pid" "after 2 s"
  before=$(cpu "$pid") woke=$(wakeups "$pid")
  sleep 10
  alive "$pid" "at the end of the window"
  after=$(cpu "$pid") woken=$(wakeups "$pid")
  wakes+=("$((woken - woke))")
  kill -TERM "$pid"; wait "$pid" || true
  results+=("$(awk -v a="$after" -v b="$before" 'BEGIN {print a - b}')")
done
rm -f "$log"
printf '%s\n' "${results[@]}" | sort -n | awk '{a[NR]=$1} END {printf "idle CPU over 10 s: median %s ms (%d runs: ", a[int((NR+1)/2)], NR}'
printf '%s ' "${results[@]}"; echo "ms)"
printf '%s\n' "${wakes[@]}" | sort -n | awk '{a[NR]=$1} END {printf "wake-ups over 10 s: median %s (%d runs: ", a[int((NR+1)/2)], NR}'
printf '%s ' "${wakes[@]}"; echo ")"
INNER
