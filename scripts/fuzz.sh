#!/bin/bash
# A fuzzing campaign of one target: scripts/fuzz.sh TARGET MINUTES
#
#   TARGET   a fuzz target without the suffix, e.g. lz_decoder (tests/fuzz/*_fuzz.cpp)
#   MINUTES  how long to fuzz (default 60)
#
# Builds the native-asan preset (clang, ASan and UBSan, libFuzzer) when needed,
# then fuzzes from the target's seeds and a working corpus under
# build/native-asan/fuzz-corpus/TARGET_fuzz/, which is kept between campaigns.
# A finding is written to build/native-asan/TARGET_fuzz-crash-* and ends the run.
# Afterwards, add what reaches new coverage to the seeds:
#
#   build/native-asan/tests/fuzz/TARGET_fuzz -merge=1 tests/fuzz/seeds/TARGET_fuzz \
#       build/native-asan/fuzz-corpus/TARGET_fuzz
#
# and keep every input that once found a fault among the seeds, so that ctest
# replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ ! -f "tests/fuzz/${1}_fuzz.cpp" ]; then
  echo "usage: scripts/fuzz.sh TARGET [MINUTES]; targets:" $(ls tests/fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/_fuzz.cpp//') >&2
  exit 7
fi
name=${1}_fuzz
minutes=${2:-60}
BUILD=build/native-asan
cmake --preset native-asan > /dev/null
cmake --build --preset native-asan --target "$name"
corpus=$BUILD/fuzz-corpus/$name
mkdir -p "$corpus"
exec "$BUILD/tests/fuzz/$name" -max_total_time=$((minutes * 60)) -timeout=300 -rss_limit_mb=4096 \
  -artifact_prefix="$BUILD/$name-" "$corpus" "tests/fuzz/seeds/$name"
