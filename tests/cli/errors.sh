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
# Cut right after the main header: damaged, not an empty archive.
head -c 20 good.quv > header-only.quv
expect 3 "Unexpected end of archive" "$QUV" l header-only.quv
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
