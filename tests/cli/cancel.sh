#!/bin/bash
# Ctrl-C during extraction: exit code 255 and no half-written file.
source "$(dirname "$0")/common.bash"

mkdir src
echo first > src/a-first.txt
head -c 512M /dev/zero > src/big.bin
"$QUV" a -q big.quv src > /dev/null || fail "quv a"
rm -rf src

"$QUV" x -q big.quv -o out &
pid=$!
# Interrupt while the big file is being written.
for _ in $(seq 500); do
  [ -e out/src/big.bin ] && break
  sleep 0.01
done
kill -INT $pid
wait $pid
code=$?
[ $code -eq 255 ] || fail "exit code $code, expected 255"
[ ! -e out/src/big.bin ] || fail "half-written file left behind"
[ -e out/src/a-first.txt ] || fail "the file before the cancel should stay"
finish "cancel"
