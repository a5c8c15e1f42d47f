#!/usr/bin/env bash
# Runs the program headless under valgrind memcheck on a long script over
# the samples form and another over the catalogue form on a fresh database.
# Fails on any memcheck error or definite leak; prints each run's summary.
# Usage: bench/memcheck.sh [PROGRAM] [ROUNDS]
set -euo pipefail
here=$(dirname "$0")
program=${1:-build/desktop/tabulon-samples} rounds=${2:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {
  local name=$1; shift
  local log=$work/$name.log
  if ! valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
       --errors-for-leak-kinds=definite --track-origins=yes --log-file="$log" \
       "$program" --seed 1 "$@" >"$work/$name.out"; then
    cat "$log" >&2
    echo "memcheck: $name failed" >&2
    return 1
  fi
  local leaks
  leaks=$(grep -o 'definitely lost: .*' "$log" || grep -o 'no leaks are possible' "$log")
  printf '%s: %s transcript lines; %s; %s; %s\n' "$name" "$(wc -l <"$work/$name.out")" \
    "$(grep -o 'total heap usage: .*' "$log")" "$leaks" "$(grep -o 'ERROR SUMMARY: [0-9,]* errors' "$log")"
}

bash "$here/long_script.sh" samples "$rounds" >"$work/samples.tscript"
bash "$here/long_script.sh" catalogue "$rounds" >"$work/catalogue.tscript"
check samples --script "$work/samples.tscript"
check catalogue --form catalogue --database "$work/catalogue.db" --script "$work/catalogue.tscript"
