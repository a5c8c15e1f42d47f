#!/usr/bin/env bash
# Times whole-program runs of a headless script: prints the median of N runs.
# Usage: bench/time_script.sh PROGRAM SCRIPT [RUNS] [extra program options...]
set -euo pipefail
program=$1 script=$2 runs=${3:-7}
shift $(( $# < 3 ? $# : 3 ))
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$program" --script "$script" "$@" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
printf '%s: median %d.%03d ms over %d runs (min %d us, max %d us)\n' "$(basename "$script")" \
  $(( median / 1000 )) $(( median % 1000 )) "$runs" "${sorted[0]}" "${sorted[$(( runs - 1 ))]}"
