#!/bin/bash
# The project's test command: bootstraps a fresh machine, builds every preset
# and runs every test. CI runs exactly this (.ci/run).
#
#   scripts/test.sh                      everything
#   FUZZ_SECONDS=60 scripts/test.sh      longer libFuzzer runs (default 10 s a target)
#
# The module's tests under Wine mostly wait for windows, so they run beside
# the builds and the other tests, which run at a lower priority so that a
# dialog never waits for a compiler. Every fuzz seed is replayed by ctest, in
# both test presets.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-10}
JOBS=$(nproc)
STARTED=$SECONDS

step() { printf '\n=== %s (%d s)\n' "$*" $((SECONDS - STARTED)); }
build() {  # preset
  cmake --preset "$1" >/dev/null
  nice -n 10 cmake --build --preset "$1" -j "$JOBS"
}

step "bootstrap"
scripts/bootstrap.sh

step "build: native and win64"
build native
build win64

MODULE_LOG=build/module-tests.log
MODULE_PID=""
# A failure anywhere stops the module's tests too.
trap '[ -z "$MODULE_PID" ] || kill "$MODULE_PID" 2>/dev/null || true' EXIT
if [ -x scripts/test-module.sh ]; then
  step "the module under Wine, started in the background (log: $MODULE_LOG)"
  scripts/test-module.sh > "$MODULE_LOG" 2>&1 &
  MODULE_PID=$!
fi

step "test: native"
nice -n 10 ctest --preset native -j "$JOBS"

step "build: win32 (the release module)"
build win32

step "build and test: native-asan"
build native-asan
nice -n 10 ctest --preset native-asan -j "$JOBS"

step "fuzz targets, ${FUZZ_SECONDS} s each"
nice -n 10 scripts/run-fuzzers.sh "$FUZZ_SECONDS"

if [ -n "$MODULE_PID" ]; then
  step "the module under Wine: waiting for it"
  module_status=0
  wait "$MODULE_PID" || module_status=$?
  cat "$MODULE_LOG"
  [ "$module_status" -eq 0 ] || { echo "the module's tests failed" >&2; exit 1; }
fi

step "all tests passed"
