#!/bin/bash
# Odd input trees through quv a and quv x: every file is stored faithfully or
# reported, nothing hangs, nothing outside the given paths is stored unasked.
# Each case builds a tree in t/, packs it, and checks the warning, the exit
# code and what extraction gives back.
source "$(dirname "$0")/common.bash"

# pack EXPECTED-CODE PATTERN [quv a arguments]: packs (20 s at most) and
# checks the exit code and that stderr holds PATTERN (empty: anything).
pack() {
  local code=$1 pattern=$2
  shift 2
  timeout 20 "$QUV" a -y "$@" > add.out 2> add.err
  local got=$?
  [ $got -ne 124 ] || fail "quv a hung"
  [ $got -eq "$code" ] || fail "quv a $* gave $got, expected $code: $(cat add.err)"
  [ -z "$pattern" ] || grep -q -e "$pattern" add.err || fail "no '$pattern' in: $(cat add.err)"
}
unpack() {  # extracts a.quv into out/
  rm -rf out
  timeout 20 "$QUV" x -q a.quv -o out > x.out 2> x.err
}

case_fifo() {
  echo a > t/a; mkfifo t/fifo
  pack 1 "t/fifo: a FIFO has no data to store; skipped" a.quv t
  unpack && [ -f out/t/a ] && [ ! -e out/t/fifo ] || fail "extracted tree"
}
case_link_inside() {
  mkdir t/sub; echo s > t/sub/s.txt; ln -s sub/s.txt t/file-link; ln -s sub t/folder-link
  pack 0 "" a.quv t
  unpack
  [ -f out/t/file-link ] && [ ! -L out/t/file-link ] && [ "$(cat out/t/file-link)" = s ] || fail "file link"
  [ "$(cat out/t/folder-link/s.txt)" = s ] || fail "folder link"
}
case_link_outside() {
  echo secret > outside.txt; echo a > t/a; ln -s "$WORK/outside.txt" t/out-link
  pack 1 "t/out-link: the link leads outside the input, to $WORK/outside.txt; skipped" a.quv t
  unpack && [ ! -e out/t/out-link ] || fail "the outside file was stored"
  pack 0 "" --follow-all a.quv t
  unpack && [ "$(cat out/t/out-link)" = secret ] || fail "--follow-all did not store it"
  pack 0 "" --no-follow a.quv t
  unpack && [ ! -e out/t/out-link ] && [ -f out/t/a ] || fail "--no-follow"
}
case_dangling_and_loop() {
  mkdir t/sub; echo s > t/sub/s.txt; ln -s nowhere t/dangling; ln -s .. t/sub/up
  pack 1 "t/dangling: the link to nowhere leads nowhere" a.quv t
  grep -q "t/sub/up: the link leads back to $WORK/t, a folder above it; skipped" add.err || fail "loop: $(cat add.err)"
  unpack && [ -f out/t/sub/s.txt ] && [ ! -e out/t/dangling ] && [ ! -e out/t/sub/up ] || fail "extracted tree"
}
case_names_that_cannot_come_back() {
  echo a > t/a; echo x > "t/$(printf 'n\xff')"; echo y > "t/$(printf 'n\xfe')"; echo b > 't/back\slash'
  pack 1 'n\\xff: the name is not UTF-8' a.quv t
  grep -q 'n\\xfe: the name is not UTF-8' add.err || fail "second name: $(cat add.err)"
  grep -q 't/back\\slash: the name holds a backslash' add.err || fail "backslash: $(cat add.err)"
  unpack && [ "$(ls out/t)" = a ] || fail "extracted: $(ls out/t)"
}
case_reserved_characters() {
  echo c > 't/a:b.txt'; echo d > 't/a?b.txt'
  pack 2 "t/a:b.txt and t/a?b.txt would both be extracted as t/a_b.txt" a.quv t
  [ ! -e a.quv ] || fail "an archive was created"
  rm 't/a?b.txt'
  pack 1 "t/a:b.txt: the name holds characters that Windows names cannot hold; on Windows it extracts as a_b.txt" a.quv t
  # Linux holds the name: it comes back as stored.
  unpack; [ $? -eq 0 ] && [ "$(cat out/t/a:b.txt)" = c ] || fail "a:b.txt: $(cat x.err)"
}
case_refused_by_the_file_system() {
  # A destination that holds only names Windows allows (an NTFS volume
  # mounted with windows_names): a refused name is repaired and said so.
  echo c > 't/a:b.txt'; echo k > t/kept.txt
  pack 1 "" a.quv t
  truncate -s 8M ntfs.img && mkntfs -q -F -f ntfs.img > /dev/null 2>&1 && mkdir out &&
    ntfs-3g -o windows_names ntfs.img out 2> /dev/null || {
    echo "odd trees: no NTFS volume can be mounted here; the case of names it refuses is left out"
    return
  }
  "$QUV" x a.quv -o out > x.out 2> x.err
  local code=$?
  [ "$(cat out/t/a_b.txt)" = c ] && [ "$(cat out/t/kept.txt)" = k ] || fail "not repaired: $(cat x.out x.err)"
  [ $code -eq 1 ] && grep -q "out/t/a:b.txt: extracted as out/t/a_b.txt" x.out &&
    grep -q "Done, with warnings" x.err && ! grep -q "Cannot create" x.err || fail "exit code $code: $(cat x.out x.err)"
  umount out
}
case_device_names() {
  mkdir t/aux; echo e > t/aux/f; echo c > t/CON; echo n > t/nul.txt; echo k > t/console
  pack 1 "t/aux: Windows keeps this name for a device, so it will not be extracted on Windows" a.quv t
  grep -q "t/CON: Windows keeps" add.err && grep -q "t/nul.txt: Windows keeps" add.err || fail "warnings: $(cat add.err)"
  ! grep -q "t/console" add.err || fail "console is no device: $(cat add.err)"
  # Here they are ordinary names.
  unpack; [ $? -eq 0 ] && [ "$(cat out/t/console)" = k ] && [ "$(cat out/t/CON)" = c ] && [ "$(cat out/t/aux/f)" = e ] ||
    fail "extracted: $(cat x.err)"
}
case_duplicate_stored_names() {
  mkdir d1 d2; echo 1 > d1/f; echo 2 > d2/f
  pack 2 "d1/f and d2/f would both be extracted as f" a.quv d1/f d2/f
  [ ! -e a.quv ] || fail "an archive was created"
  pack 0 "" --allow-duplicates a.quv d1/f d2/f
  # Two folders of one name merge; only their files could collide.
  mkdir -p e1/same e2/same; echo 1 > e1/same/x; echo 2 > e2/same/y
  pack 0 "" a.quv e1/ e2/
  unpack && [ -f out/same/x ] && [ -f out/same/y ] || fail "merged folders"
}
case_modes() {
  echo s > t/secret; chmod 600 t/secret; echo r > t/run.sh; chmod 755 t/run.sh
  mkdir t/private; chmod 700 t/private; echo g > t/setgid; chmod 2755 t/setgid
  pack 0 "" a.quv t
  unpack
  for f in secret run.sh private; do
    [ "$(stat -c %a out/t/$f)" = "$(stat -c %a t/$f)" ] || fail "$f: $(stat -c %a out/t/$f)"
  done
  [ "$(stat -c %a out/t/setgid)" = 755 ] || fail "set-id bit restored unasked"
  rm -rf out; "$QUV" x -q --setid a.quv -o out > /dev/null
  [ "$(stat -c %a out/t/setgid)" = 2755 ] || fail "--setid"
  # An installer keeps Windows attributes instead (not checked here: it needs the module).
}
case_archive_in_its_own_input() {
  echo a > t/a
  # Its temporary file is never part of the input; the archive it replaces
  # is left out with a notice.
  pack 0 "" t/self.quv t
  pack 0 "" t/self.quv t
  grep -q "Leaving out t/self.quv: it is the archive being written" add.out || fail "no notice: $(cat add.out)"
  "$QUV" l --json t/self.quv | grep -q '"name": "t/self.quv"' && fail "the archive holds itself"
  ln t/self.quv t/hard-link.quv
  pack 0 "" t/self.quv t
  grep -q "Leaving out t/hard-link.quv" add.out || fail "a hard link to the archive was packed"
  [ "$(stat -c %s t/self.quv)" -lt 1000 ] || fail "the archive grew with itself"
}
case_nothing_to_add() {
  pack 2 "Nothing to add: no archive was created" a.quv missing1 missing2
  grep -q "Cannot open missing1: No such file or directory" add.err || fail "reason: $(cat add.err)"
  ! compgen -G "a.quv*" > /dev/null || fail "an archive was created"
}
case_old_time() {
  echo o > t/old; touch -d '1975-06-01 12:00' t/old
  pack 1 "t/old: its time 1975-06-01 is outside what archives hold (1980 to 2107); stored as 1980-01-01" a.quv t
}
case_control_characters() {
  echo e > "t/$(printf 'x\033]0;owned\007y')"
  pack 1 "" a.quv t
  for f in add.out add.err; do ! grep -q $'\033' $f || fail "raw escape in $f"; done
  grep -q 'x\\x1b]0;owned\\x07y' add.out || fail "escaped name not shown: $(cat add.out)"
  "$QUV" l a.quv > list.out; ! grep -q $'\033' list.out || fail "raw escape in quv l"
  "$QUV" x a.quv -o out > x.out 2>&1; ! grep -q $'\033' x.out || fail "raw escape in quv x"
}
case_special_sfx_modules() {
  echo a > t/a
  pack 6 "/etc/passwd cannot serve as the module: it is not a Windows program" -sfx=/etc/passwd a.exe t
  [ ! -e a.exe ] || fail "an installer was made"
  # A Windows program that is not the module.
  python3 -c 'import sys; sys.stdout.buffer.write(b"MZ" + bytes(58) + (64).to_bytes(4, "little") + b"PE\0\0" + bytes(200))' > other.exe
  pack 6 "it is a Windows program, but not the QUV SFX module" -sfx=other.exe a.exe t
  # No module beside quv: where it looked, and how to name one.
  mkdir alone && cp "$QUV" alone/quv
  alone/quv a -sfx a.exe t 2> add.err
  [ $? -eq 6 ] && grep -q "No module found for -sfx (looked at alone/quvsfx.exe, alone/../win32/quvsfx.exe); name one with -sfx=PATH" add.err ||
    fail "no module: $(cat add.err)"
}

for CASE in $(declare -F | awk '/ case_/ {print $3}'); do
  rm -rf t out a.quv a.exe ./*.txt d1 d2 e1 e2 alone && mkdir t
  $CASE
done
finish "odd trees"
