#!/usr/bin/env bash
# Fuzzes the headless driver for SECONDS (default 3600) in $FUZZ_JOBS
# processes (default: every core but one), starting from the committed seeds
# and the form files the program carries.
# Exits non-zero on a finding.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"
out=build-fuzz/fuzz
jobs=${FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
exec "$out/driver_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -fork="$jobs" -dict="$out/fuzz.dict" -artifact_prefix="$out/" \
  "$out/corpus" fuzz/corpus form/files
