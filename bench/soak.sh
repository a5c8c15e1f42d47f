#!/usr/bin/env bash
# Soak run: the window on a virtual X display with the odometer's test and
# the detector running for MINUTES, its tones played into a private
# PulseAudio null sink when PulseAudio is installed. Reports the test's ticks counted against
# those due on the window's clock, resident memory after a warm-up and at the
# end, and the CPU used between. Fails when the ticks are more than 1 % off
# or resident memory grew by 1 MiB or more.
# Usage: bench/soak.sh [MINUTES] [PROGRAM]
set -euo pipefail
minutes=${1:-10} program=$(realpath "${2:-build/desktop/tabulon-samples}")
warmup_ms=30000
source "$(dirname "$0")/private_session.sh" soak
unset QT_QPA_PLATFORM

# The test button reads "Stop" while it counts; one wait line holds at most 24 hours.
{
  echo 'click "Test"'
  echo 'click "Start Detector"'
  echo "wait $warmup_ms"
  echo 'show "Stop".testReading'
  left=$(( minutes * 60000 ))
  while [ "$left" -gt 0 ]; do
    step=$(( left < 86400000 ? left : 86400000 ))
    echo "wait $step"
    left=$(( left - step ))
  done
  echo 'show "Stop".testReading'
  echo 'wait 2000'
} >"$work/soak.tscript"

xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -s "$program" "$work" <<'INNER'
set -euo pipefail
program=$1 work=$2
"$program" --window --script "$work/soak.tscript" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
# Resident memory in KiB and CPU time in clock ticks, sampled as each show line comes.
sample() { echo "$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status") $(awk '{print $14 + $15}' "/proc/$1/stat")"; }
taken=0
while kill -0 "$pid" 2>/dev/null; do
  lines=$(wc -l <"$work/out.txt")
  if [ "$lines" -gt "$taken" ]; then
    sample "$pid" >>"$work/samples.txt"
    taken=$lines
  fi
  sleep 0.2
done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "the program exited with $status" >&2; cat "$work/err.txt" >&2; exit 1; }
INNER

read -r t1 r1 < <(awk 'NR == 1 {print $1, $NF}' "$work/out.txt")
read -r t2 r2 < <(awk 'NR == 2 {print $1, $NF}' "$work/out.txt")
read -r rss1 cpu1 < <(sed -n 1p "$work/samples.txt")
read -r rss2 cpu2 < <(sed -n 2p "$work/samples.txt")
hz=$(getconf CLK_TCK)
if grep -q "no audio output" "$work/err.txt" 2>/dev/null || [ -z "$server" ]; then tones="tones silent"; else tones="tones into a null sink"; fi
awk -v m="$minutes" -v t1="$t1" -v t2="$t2" -v r1="$r1" -v r2="$r2" -v rss1="$rss1" -v rss2="$rss2" \
    -v cpu1="$cpu1" -v cpu2="$cpu2" -v hz="$hz" -v tones="$tones" 'BEGIN {
  counted = r2 - r1; expected = (t2 - t1) / 60; off = (counted - expected) / expected * 100
  cpu = (cpu2 - cpu1) / hz; span = (t2 - t1) / 1000
  printf "soak of %d min in the window, odometer test (60 ms) and detector (100 ms) running, %s\n", m, tones
  printf "ticks: %d counted, %.1f expected (%+.2f %%)\n", counted, expected, off
  printf "resident memory: %d KiB after %d s, %d KiB at the end (%+d KiB)\n", rss1, 30, rss2, rss2 - rss1
  printf "CPU: %.2f s over %.1f s (%.2f %% of one core)\n", cpu, span, cpu / span * 100
  bad = (off > 1 || off < -1) || (rss2 - rss1 >= 1024)
  if (bad) print "soak: outside the aim (ticks within 1 %, resident memory growth under 1 MiB)"
  exit bad
}'
