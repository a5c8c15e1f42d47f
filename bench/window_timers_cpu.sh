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
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
if command -v pulseaudio >/dev/null; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-null-sink sink_name=bench rate=44100" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/native" >"$work/pulse.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/native" ] && break; sleep 0.05; done
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/native
fi
for _ in $(seq "$runs"); do
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$program" "$seconds" 2>/dev/null
done | tee "$work/runs.txt"
sort -t: -k2 -n <(awk '{print $0 ":" $7}' "$work/runs.txt") | awk -F: '{a[NR]=$NF} END {printf "median %s %% of one core over %d runs\n", a[int((NR+1)/2)], NR}'
