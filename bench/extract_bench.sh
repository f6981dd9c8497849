#!/bin/bash
# quv x of a stored archive against tar -x of the same files, in one run.
# Usage: bench/extract_bench.sh [MB] [ROUNDS]   (default 300 MB, 5 rounds)
# Builds quv (native preset) when needed. Prints the medians and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-300}
ROUNDS=${2:-5}
QUV=${QUV:-$PWD/build/native/quv}
[ -x "$QUV" ] || { cmake --preset native >/dev/null && cmake --build --preset native --target quv >/dev/null; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# A tree like an installation: a few large files and many small ones.
mkdir -p tree/big tree/small
python3 - "$MB" <<'PY'
import os, random, sys
total = int(sys.argv[1]) << 20
random.seed(1)
big = total * 3 // 4
for i in range(6):
    with open(f"tree/big/file{i}.bin", "wb") as f:
        f.write(os.urandom(big // 6))
left, n = total - big, 0
while left > 0:
    size = min(left, random.randint(1, 64 << 10))
    d = f"tree/small/d{n // 200}"
    os.makedirs(d, exist_ok=True)
    with open(f"{d}/f{n}.dat", "wb") as f:
        f.write(os.urandom(size))
    left -= size
    n += 1
PY
"$QUV" a -q -m0 tree.quv tree >/dev/null
tar -cf tree.tar tree
sync

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_one() {  # time_one COMMAND... ; prints seconds
  rm -rf out && mkdir out
  # Start each run with no dirty pages of the previous one still being written.
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
: > quv.times
: > tar.times
for _ in $(seq "$ROUNDS"); do
  time_one "$QUV" x -q -y tree.quv -o out >> quv.times
  time_one tar -xf tree.tar -C out >> tar.times
done
q=$(median < quv.times)
t=$(median < tar.times)
files=$(find tree -type f | wc -l)
printf 'tree: %d MB, %d files\n' "$MB" "$files"
printf 'quv x : %.3f s  (%.0f MB/s)\n' "$q" "$(echo "$MB / $q" | bc -l)"
printf 'tar -x: %.3f s  (%.0f MB/s)\n' "$t" "$(echo "$MB / $t" | bc -l)"
printf 'speed of quv x relative to tar -x: %.2f (goal: 0.90 or more)\n' "$(echo "$t / $q" | bc -l)"
