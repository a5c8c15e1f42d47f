#!/usr/bin/env bash
# CPU the catalogue window uses in 10 s of idling, with its table in an SQLite
# file and on a private PostgreSQL server, on a virtual X display: the cost of
# watching for other users' commits. Prints the median of a few runs of each,
# in ms of CPU. Usage: bench/shared_idle_cpu.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program=$build/desktop/tabulon-samples
work=$(mktemp -d)
chmod 755 "$work"
coproc SERVER { "$build/bench/pg_scratch_server"; }
trap 'exec {SERVER[1]}>&-; wait "$SERVER_PID" 2>/dev/null; rm -rf "$work"' EXIT
read -r uri <&"${SERVER[0]}"
export XDG_CONFIG_HOME=$work/config
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -s "$program" "$runs" "$work/catalogue.db" "$uri" <<'INNER'
program=$1 runs=$2
# CPU time of every thread in ms, from the scheduler's nanosecond counts.
cpu() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%.3f", s / 1e6}'; }
for database in "$3" "$4"; do
  results=()
  for _ in $(seq "$runs"); do
    "$program" --form catalogue --database "$database" >/dev/null 2>&1 &
    pid=$!
    sleep 2   # start-up and the first frame are not idling
    before=$(cpu "$pid")
    sleep 10
    after=$(cpu "$pid")
    kill -TERM "$pid"; wait "$pid" || true
    results+=("$(awk -v a="$after" -v b="$before" 'BEGIN {print a - b}')")
  done
  case $database in postgresql:*) name=postgresql ;; *) name=sqlite ;; esac
  printf '%s\n' "${results[@]}" | sort -n | awk -v n="$name" '{a[NR]=$1} END {printf "%s: idle CPU over 10 s: median %s ms (%d runs: ", n, a[int((NR+1)/2)], NR}'
  printf '%s ' "${results[@]}"; echo "ms)"
done
INNER
