#!/usr/bin/env bash
# Start-up to the first frame of --screenshot: the form --table makes on a
# table of 1,000,000 rows beside the samples page, run in turns so that both
# see the same machine. Prints the medians and their ratio.
# Usage: bench/table_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-21}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sqlite3 "$out/million.db" "CREATE TABLE readings (id INTEGER PRIMARY KEY, place TEXT, taken TEXT, value REAL,
  count INTEGER, notes TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
  INSERT INTO readings SELECT i, 'station ' || (i % 97), '2026-12-24', i * 0.25, i % 1000, printf('%.*c', 80, 'x') FROM n;"
ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }
program=$build/desktop/tabulon-samples
: >"$out/table"; : >"$out/samples"
for _ in $(seq "$runs"); do
  ms "$program" --database "$out/million.db" --table readings --screenshot "$out/t.png" >>"$out/table"
  ms "$program" --screenshot "$out/s.png" >>"$out/samples"
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
t=$(median "$out/table") s=$(median "$out/samples")
awk -v t="$t" -v s="$s" -v n="$runs" 'BEGIN {
  printf "--table on 1,000,000 rows: median %.1f ms; samples page: median %.1f ms; ratio %.2f (%d runs each)\n", t/1000, s/1000, t/s, n }'
