#!/bin/bash
# Exit codes and messages of quv on bad input.
set -uo pipefail
QUV=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect CODE MESSAGE-PATTERN command...
  local code=$1 pattern=$2
  shift 2
  "$@" > out.log 2> err.log
  local got=$?
  [ "$got" -eq "$code" ] || fail "$* gave $got, expected $code: $(cat err.log)"
  [ -z "$pattern" ] || grep -q "$pattern" err.log || fail "$*: no '$pattern' in: $(cat err.log)"
}

echo "plain text" > notes.txt
head -c 5000 /dev/urandom > data.bin
"$QUV" a -q good.quv notes.txt data.bin > /dev/null || fail "quv a"

expect 6 "Cannot open" "$QUV" l missing.quv
expect 6 "Cannot open" "$QUV" x missing.quv -o out
expect 1 "unknown format or damaged" "$QUV" l notes.txt
expect 1 "unknown format or damaged" "$QUV" t notes.txt
expect 7 "unknown switch" "$QUV" x -Z good.quv
expect 7 "unknown command" "$QUV" q good.quv
expect 0 "" "$QUV" x --help

# A damaged data byte: CRC error, exit code 3, and no file left behind.
python3 - <<'PY'
data = bytearray(open("good.quv", "rb").read())
data[200] ^= 0xFF  # inside data.bin's stored bytes
open("damaged.quv", "wb").write(data)
PY
expect 3 "CRC failed in data.bin" "$QUV" x damaged.quv -o damaged
[ ! -e damaged/data.bin ] || fail "damaged file left behind"
[ -e damaged/notes.txt ] || fail "the good file should be extracted"
expect 3 "CRC failed in data.bin" "$QUV" t damaged.quv

# Truncated inside the data of the last file: no partial file.
size=$(stat -c %s good.quv)
head -c $((size - 30)) good.quv > cut.quv
expect 3 "" "$QUV" x cut.quv -o cut
[ ! -e cut/data.bin ] || fail "partial file left behind"
[ -e cut/notes.txt ] || fail "the complete file should be extracted"
echo "errors: ok"
