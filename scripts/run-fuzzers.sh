#!/bin/bash
# Fuzzes every target of build/native-asan for a few seconds each (default 10),
# from a working corpus under build/native-asan/fuzz-corpus/ that grows from run
# to run; stops at the first finding. The seeds are not replayed here: ctest
# does that, every seed once (seeds.<target>). Longer campaigns:
# scripts/fuzz.sh TARGET MINUTES.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-10}
BUILD=build/native-asan
found=0
for target in "$BUILD"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus=$BUILD/fuzz-corpus/$name
  mkdir -p "$corpus"
  echo "fuzz: $name for ${SECONDS_EACH}s"
  # No per-input time limit worth the name: a busy machine must not turn
  # into a finding; a real hang still ends the run at the test's bound.
  "$target" -max_total_time="$SECONDS_EACH" -timeout=600 -rss_limit_mb=4096 \
    -artifact_prefix="$BUILD/$name-" -print_final_stats=0 "$corpus" 2>&1 | tail -2
done
[ $found -eq 1 ] || { echo "fuzz: no targets built in $BUILD" >&2; exit 1; }
