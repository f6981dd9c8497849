#!/bin/bash
# The main job, end to end on a fresh machine: bootstrap, build, pack
# examples/demo into an archive, extract it again and show what came out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target quv >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
QUV=build/native/quv

echo "== packing examples/demo into demo.quv"
$QUV a -q "$WORK/demo.quv" examples/demo
$QUV l "$WORK/demo.quv"

echo
echo "== testing and extracting demo.quv"
$QUV t -q "$WORK/demo.quv"
$QUV x "$WORK/demo.quv" -o "$WORK/out"
echo
echo "== extracted tree"
(cd "$WORK/out" && find . -print | sort)
diff -r examples/demo "$WORK/out/demo" && echo "identical to examples/demo"
