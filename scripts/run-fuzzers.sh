#!/bin/bash
# Runs every fuzz target of build/fuzz for the given number of seconds (default
# 30) on its corpus folder under build/fuzz/corpus/; stops at the first crash.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
found=0
for target in build/fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/$name
  extra=()
  [ -d "$seeds" ] && extra=("$seeds")
  echo "fuzz: $name for ${SECONDS_EACH}s"
  "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="build/fuzz/$name-" -print_final_stats=0 "$corpus" "${extra[@]}" 2>&1 | tail -3
done
[ $found -eq 1 ] || { echo "fuzz: no targets built" >&2; exit 1; }
