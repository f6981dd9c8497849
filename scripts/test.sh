#!/bin/bash
# The project's test command: bootstraps a fresh machine, builds every preset
# and runs every test. CI runs exactly this (.ci/run).
#
#   scripts/test.sh            everything
#   FUZZ_SECONDS=600 scripts/test.sh   longer fuzzing runs
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
JOBS=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "bootstrap"
scripts/bootstrap.sh

for preset in native native-asan; do
  step "build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  ctest --preset "$preset" -j "$JOBS"
done

for preset in win32 win64; do
  step "build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
done

step "fuzz targets, ${FUZZ_SECONDS} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
scripts/run-fuzzers.sh "$FUZZ_SECONDS"

if [ -x scripts/test-module.sh ]; then
  step "the module under Wine"
  scripts/test-module.sh
fi

step "all tests passed"
