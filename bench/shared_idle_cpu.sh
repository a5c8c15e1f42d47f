#!/usr/bin/env bash
# CPU the catalogue window uses in 10 s of idling, with its table in an SQLite
# file and on a private PostgreSQL server, on a virtual X display: the cost of
# watching for other users' commits. Prints the median of a few runs of each,
# in ms of CPU, measured as bench/idle_cpu.sh measures the samples window.
# Usage: bench/shared_idle_cpu.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program=$build/desktop/tabulon-samples
here=$(dirname "$0")
work=$(mktemp -d)
chmod 755 "$work"
coproc SERVER { "$build/bench/pg_scratch_server"; }
trap 'exec {SERVER[1]}>&-; wait "$SERVER_PID" 2>/dev/null; rm -rf "$work"' EXIT
read -r uri <&"${SERVER[0]}"
for database in "$work/catalogue.db" "$uri"; do
  case $database in postgresql:*) name=postgresql ;; *) name=sqlite ;; esac
  printf '%s: ' "$name"
  bash "$here/idle_cpu.sh" "$program" "$runs" --form catalogue --database "$database"
done
