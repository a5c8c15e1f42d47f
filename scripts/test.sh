#!/usr/bin/env bash
# Builds everything and runs every test, in build/ (or $BUILD_DIR).
# With --asan: every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), then the short fuzz run over the
# driver (build-fuzz/, Clang with libFuzzer); a report from either fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

if [ "${1:-}" = --asan ]; then
  bash scripts/deps.sh
  for preset in asan fuzz; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --parallel "$jobs"
  done
  ctest --preset asan --parallel "$jobs"
  ctest --preset fuzz
  exit 0
fi

bash scripts/build.sh
dir=${BUILD_DIR:-build}
ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 300
