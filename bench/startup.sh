#!/usr/bin/env bash
# Start-up to the first frame: `tabulon-samples --screenshot` beside a bare
# Qt program that draws one offscreen frame of the same size, run in turns
# so that both see the same machine. Prints the medians and their ratio.
set -euo pipefail
build=${1:-build}
runs=${2:-21}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }
: >"$out/program"; : >"$out/bare"
for _ in $(seq "$runs"); do
  ms "$build/desktop/tabulon-samples" --screenshot "$out/a.png" >>"$out/program"
  ms "$build/bench/bare_qt_frame" "$out/b.png" >>"$out/bare"
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(median "$out/program") b=$(median "$out/bare")
awk -v p="$p" -v b="$b" -v n="$runs" 'BEGIN {
  printf "--screenshot: median %.1f ms; bare Qt frame: median %.1f ms; ratio %.2f (%d runs each)\n", p/1000, b/1000, p/b, n }'
