#!/usr/bin/env bash
# --tones over a long wait: the run's peak memory (/usr/bin/time -v), its
# time, and the WAV file it leaves (size, header, disk used). Two runs for
# each program given: a quiet wait and then one click, and the detector
# clicking every 100 ms through the wait.
# Usage: bench/tones_day.sh [WAIT_MS] PROGRAM [PROGRAM...]  (WAIT_MS defaults to 24 hours)
set -euo pipefail
wait_ms=86400000
if [[ ${1:-} =~ ^[0-9]+$ ]]; then wait_ms=$1; shift; fi
[ $# -ge 1 ] || { echo "usage: $0 [WAIT_MS] PROGRAM [PROGRAM...]"; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (apt-get install time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'wait %s\nclick testOnSwitch\n' "$wait_ms" >"$work/quiet.tscript"
printf 'click "Start Detector"\nwait %s\n' "$wait_ms" >"$work/detector.tscript"

header() {  # the RIFF and data sizes the header gives
  od -An -tu4 -j4 -N4 "$1" | tr -d ' '
  od -An -tu4 -j40 -N4 "$1" | tr -d ' '
}

for program in "$@"; do
  for run in quiet detector; do
    wav=$work/$run.wav
    rm -f "$wav"
    /usr/bin/time -v "$program" --script "$work/$run.tscript" --tones "$wav" >/dev/null 2>"$work/time.txt" || true
    rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
    wall=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$work/time.txt")
    warning=$(grep '^tabulon-samples:' "$work/time.txt" || true)
    if [ -f "$wav" ]; then
      read -r riff data < <(header "$wav" | paste -sd' ')
      size=$(stat -c %s "$wav")
      disk=$(( $(stat -c %b "$wav") * $(stat -c %B "$wav") ))
      file="file $size bytes (header: RIFF $riff, data $data; on disk $(( disk / 1048576 )) MiB)"
    else
      file="no file"
    fi
    printf '%s, %s, wait %s ms: peak RSS %d MiB, %s wall; %s\n' "$program" "$run" "$wait_ms" \
      $(( rss / 1024 )) "$wall" "$file"
    [ -z "$warning" ] || printf '  %s\n' "$warning"
  done
done
