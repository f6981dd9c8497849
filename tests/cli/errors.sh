#!/bin/bash
# Exit codes and messages of quv on bad input.
source "$(dirname "$0")/common.bash"
expect() {  # expect CODE MESSAGE-PATTERN command...
  local code=$1 pattern=$2
  shift 2
  "$@" > out.log 2> err.log
  local got=$?
  [ "$got" -eq "$code" ] || fail "$* gave $got, expected $code: $(cat err.log)"
  [ -z "$pattern" ] || grep -q -e "$pattern" err.log || fail "$*: no '$pattern' in: $(cat err.log)"
}

echo "plain text" > notes.txt
head -c 5000 /dev/urandom > data.bin
"$QUV" a -q good.quv notes.txt data.bin > /dev/null || fail "quv a"

expect 6 "Cannot open" "$QUV" l missing.quv
expect 6 "Cannot open" "$QUV" x missing.quv -o out
expect 6 "Cannot open missing.quv: No such file or directory" "$QUV" t missing.quv
# A file that is not an archive, named on the command line, is a fatal error.
expect 2 "notes.txt: The archive is either in unknown format or damaged" "$QUV" l notes.txt
expect 2 "notes.txt: The archive is either in unknown format or damaged" "$QUV" t notes.txt
expect 2 "unknown format or damaged" "$QUV" x notes.txt -o out
# Cut right after the main header: not an empty archive, but one that may be
# cut; cut inside a block: damaged. quv l, t and x say the same.
head -c 20 good.quv > header-only.quv
for command in l t x; do
  expect 1 "header-only.quv ends without its end-of-archive block: it may be cut" "$QUV" $command header-only.quv
done
head -c 16 good.quv > in-main.quv
head -c 30 good.quv > in-entry.quv
for cut in in-main in-entry; do
  for command in l t x; do
    expect 3 "$cut.quv: Unexpected end of archive" "$QUV" $command $cut.quv
  done
done
# A main header that fails its CRC is damage even where it is read on.
python3 -c "
d = bytearray(open('good.quv', 'rb').read()); d[16] ^= 1
open('main-crc.quv', 'wb').write(d)"
expect 3 "The archive header is corrupt" "$QUV" t main-crc.quv
grep -q "All OK" out.log && fail "a corrupt main header called All OK"
expect 3 "The archive header is corrupt" "$QUV" l main-crc.quv
# A pipe, standard input or a folder as the archive: refused at once with
# the reason, never waited on.
mkfifo pipe.quv
for name in pipe.quv /dev/stdin; do
  for command in l t x; do
    expect 6 "Cannot open $name: not a regular file" timeout 20 "$QUV" $command $name
  done
done < <(sleep 30)
expect 6 "standard input is not supported yet" "$QUV" t -
expect 6 "Cannot open .: Is a directory" "$QUV" l .
# An entry whose size the packer did not know (all ones, no large-size flag)
# ends with its packed data and is judged by its CRC alone.
seq 1 20000 > numbers.txt
"$QUV" a -q -m3 sized.quv numbers.txt > /dev/null || fail "quv a sized"
python3 - "$CLI_TESTS" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from blocks import blocks, reseal
data = bytearray(open("sized.quv", "rb").read())
_, found = blocks(data)
offset = found[0][0]
size = data[offset + 5] | data[offset + 6] << 8
data[offset + 11:offset + 15] = b"\xff\xff\xff\xff"
data[offset:offset + size] = reseal(data[offset:offset + size])
open("unsized.quv", "wb").write(data)
PY
expect 0 "" "$QUV" t unsized.quv
grep -q "All OK" out.log || fail "unknown size: $(cat out.log err.log)"
expect 0 "" "$QUV" x unsized.quv -o unsized
cmp -s numbers.txt unsized/numbers.txt || fail "the entry of unknown size"
expect 0 "" "$QUV" l unsized.quv
grep -qE "^\S+ +\? +[0-9]+ +[0-9-]+ " out.log || fail "the unknown size is not shown as such: $(cat out.log)"
expect 7 "-m takes 0 to 5" "$QUV" a -m9 new.quv notes.txt
[ ! -e new.quv ] || fail "a wrong command line created an archive"
"$QUV" --version | grep -q '^quv [0-9]' || fail "quv --version"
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
# A destination that is not valid UTF-8, or too long, is refused as given:
# never cut to a shorter path.
mkdir wide && echo x > wide/wide-name-名.txt
"$QUV" a -q wide.quv wide/wide-name-名.txt > /dev/null || fail "quv a wide"
expect 7 "not valid UTF-8" "$QUV" x -o $'out\xff/dest' wide.quv
expect 7 "too long" "$QUV" x -o "$(printf 'd%.0s' {1..3000})" wide.quv
[ -z "$(find . -name "*wide-name-*" -not -path './wide/*')" ] || fail "a refused destination was written"

# A link below the destination is never followed: the entry is refused.
mkdir -p tree/sub outside linked && echo inner > tree/sub/in.txt
(cd tree && "$QUV" a -q ../tree.quv sub > /dev/null) || fail "quv a tree"
ln -s ../outside linked/sub
expect 9 "Cannot create linked/sub/in.txt: a symbolic link is in the way" "$QUV" x -o linked tree.quv
[ -z "$(ls outside)" ] || fail "written through a link"
finish "errors"
