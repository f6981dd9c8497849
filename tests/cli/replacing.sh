#!/bin/bash
# An existing file is replaced only by a whole, checked new one: a wrong
# password, damaged data, Ctrl-C, a full disk or a size limit leave it as
# it was, with nothing beside it. Failures name their real cause.
source "$(dirname "$0")/common.bash"

mkdir -p src
echo "new contents" > src/doc.txt
head -c 3000000 /dev/urandom > src/big.bin
"$QUV" a -q -m0 plain.quv src/doc.txt > /dev/null || fail "quv a"
"$QUV" a -q -m0 -pright secret.quv src/doc.txt > /dev/null || fail "quv a -p"
"$QUV" a -q -m0 big.quv src/big.bin > /dev/null || fail "quv a big"
python3 - "$CLI_TESTS" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from blocks import blocks
data = bytearray(open("plain.quv", "rb").read())
_, found = blocks(data)
offset, size = found[0]
data[offset + size - 3] ^= 0xFF  # a data byte of src/doc.txt
open("damaged.quv", "wb").write(data)
PY

# The destination holds an old file, read-only and hard-linked, so that any
# write into it (rather than beside it) shows.
fresh_destination() {
  rm -rf out links && mkdir -p out links && echo "old contents" > out/doc.txt
  ln out/doc.txt links/hard-link.txt
  chmod 444 out/doc.txt
}
untouched() {  # what
  [ "$(cat out/doc.txt)" = "old contents" ] || fail "$1: the old file changed: $(cat out/doc.txt)"
  [ "$(ls out)" = doc.txt ] || fail "$1: left beside it: $(ls out)"
}

CASE="wrong password"
fresh_destination
"$QUV" x -q -y -pwrong secret.quv -o out > /dev/null 2>&1
[ $? -eq 3 ] || fail "exit code"
untouched "$CASE"

CASE="damaged data"
fresh_destination
"$QUV" x -q -y damaged.quv -o out > /dev/null 2> err.log
[ $? -eq 3 ] && grep -q "CRC failed in doc.txt" err.log || fail "exit code or message: $(cat err.log)"
untouched "$CASE"

CASE="whole new file"
fresh_destination
"$QUV" x -q -y plain.quv -o out > /dev/null || fail "exit code"
[ "$(cat out/doc.txt)" = "new contents" ] && [ "$(cat links/hard-link.txt)" = "old contents" ] ||
  fail "not replaced as a new file"
[ "$(ls out)" = doc.txt ] || fail "left beside it: $(ls out)"

CASE="size limit"
# The limit is in 1024-byte blocks: the new file cannot be written whole.
rm -rf out && mkdir -p out && echo "old contents" > out/big.bin
(ulimit -f 1000 && "$QUV" x -q -y big.quv -o out > /dev/null 2> err.log)
code=$?
[ $code -eq 5 ] && grep -q "Write error in the file .*: File too large" err.log || fail "exit code $code: $(cat err.log)"
[ "$(cat out/big.bin)" = "old contents" ] && [ "$(ls out)" = big.bin ] || fail "the old file or a leftover"

CASE="full device"
"$QUV" x -so big.quv > /dev/full 2> err.log
code=$?
[ $code -eq 5 ] && grep -q "Write error in the file stdout.*: No space left on device" err.log ||
  fail "exit code $code: $(cat err.log)"

CASE="full disk"
# A file system too small for the new file, where one can be mounted.
mkdir small
if mount -t tmpfs -o size=1m quv-test small 2> /dev/null; then
  echo "old contents" > small/big.bin
  "$QUV" x -q -y big.quv -o small > /dev/null 2> err.log
  code=$?
  [ $code -eq 5 ] && grep -q "No space left on device" err.log || fail "exit code $code: $(cat err.log)"
  [ "$(cat small/big.bin)" = "old contents" ] && [ "$(ls small)" = big.bin ] || fail "the old file or a leftover"
  umount small
else
  echo "replacing: no tmpfs can be mounted here; the full-disk case is left out"
fi

CASE="Ctrl-C"
# 400 MB of zeros pack small; writing them takes long enough to be
# interrupted as soon as the new file shows beside the old one.
head -c 400M /dev/zero > src/huge.bin
"$QUV" a -q -m1 huge.quv src/huge.bin > /dev/null || fail "quv a huge"
rm src/huge.bin
rm -rf out && mkdir -p out && echo "old contents" > out/huge.bin
python3 - "$QUV" <<'PY'
import os, signal, subprocess, sys, time
quv = sys.argv[1]
run = subprocess.Popen([quv, "x", "-q", "-y", "huge.quv", "-o", "out"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
while run.poll() is None and len(os.listdir("out")) < 2:
    time.sleep(0.0005)
seen = run.poll() is None
run.send_signal(signal.SIGINT)
code = run.wait()
if not seen or code != 255:
    sys.exit(f"exit code {code}; interrupted while writing: {seen}")
PY
[ $? -eq 0 ] || fail "not interrupted as asked"
[ "$(cat out/huge.bin)" = "old contents" ] && [ "$(ls out)" = huge.bin ] || fail "the old file or a leftover: $(ls out)"

finish "replacing"
