#!/bin/bash
# Multi-volume sets: quv a -v in both numberings and as an installer, no volume
# larger than asked, and quv x, t and l through the whole set; sets that end
# early, a next volume that is no archive and a damaged middle volume.
source "$(dirname "$0")/common.bash"
expect() {  # expect CODE MESSAGE-PATTERN command...
  local code=$1 pattern=$2
  shift 2
  "$@" > out.log 2> err.log < /dev/null
  local got=$?
  [ "$got" -eq "$code" ] || fail "$* gave $got, expected $code: $(cat err.log)"
  [ -z "$pattern" ] || grep -q -e "$pattern" out.log err.log || fail "$*: no '$pattern' in: $(cat out.log err.log)"
}
# no_larger_than SIZE FILE...: every file holds at most SIZE bytes.
no_larger_than() {
  local size=$1 f
  shift
  for f in "$@"; do [ "$(stat -c %s "$f")" -le "$size" ] || fail "$f is larger than $size bytes"; done
}

mkdir -p src/text
head -c 300000 /dev/urandom > src/random.bin
for i in 1 2 3 4 5; do seq $i 7 90000 > src/text/numbers$i.txt; done
echo small > src/small.txt

# check_set SWITCHES SIZE-IN-BYTES VOLUMES NAMES...: the set holds that many
# volumes (any number for "-") with these names; $PASS goes to x, t and l.
PASS=""
check_set() {
  local switches=$1 size=$2 count=$3
  shift 3
  rm -rf set out
  mkdir set
  "$QUV" a -q $switches set/arc.quv src > pack.log 2>&1 || fail "quv a $switches: $(cat pack.log)"
  local written=(set/*)
  [ "$count" = "-" ] && count=${#written[@]}
  [ "${#written[@]}" -eq "$count" ] || fail "$switches: ${#written[@]} volumes, expected $count: ${written[*]}"
  local name
  for name in "$@"; do [ -f "set/$name" ] || fail "$switches: no set/$name among ${written[*]}"; done
  no_larger_than "$size" set/*
  expect 0 "" "$QUV" x -q $PASS "set/$1" -o out
  diff -r src out/src > /dev/null || fail "$switches: extracted files differ"
  expect 0 "All OK" "$QUV" t $PASS "set/$1"
  expect 0 "in $count volumes" "$QUV" l $PASS "set/$1"
  [ "$(grep -c 'random.bin$' out.log)" -eq 1 ] || fail "$switches: random.bin not listed once: $(cat out.log)"
}
# About 366 KB of archive.
check_set "-v200k" 204800 2 arc.part1.quv arc.part2.quv
check_set "-v130k --old-volume-names" 133120 3 arc.quv arc.q00 arc.q01
check_set "-v32k" 32768 12 arc.part1.quv arc.part9.quv arc.part10.quv arc.part12.quv
# A solid stream of compressed text, cut into small volumes; headers encrypted.
PASS=-psecret check_set "-s -m5 -v4k -hpsecret" 4096 - arc.part1.quv
[ "$(ls set | wc -l)" -gt 20 ] || fail "the solid set has too few volumes: $(ls set)"

# An installer is the first volume under its own name. This stand-in module
# is a Windows program image that carries the module's marker.
python3 - <<'PY'
image = bytearray(b"MZ" + bytes(0x3A) + (0x40).to_bytes(4, "little") + b"PE\0\0")
image += b"QuvHtmlClassName".ljust(4000, b"\0")
open("module.exe", "wb").write(image)
PY
rm -rf inst && mkdir inst
"$QUV" a -q -sfx=module.exe -v60k inst/setup.exe src > pack.log 2>&1 || fail "quv a -sfx -v: $(cat pack.log)"
[ -f inst/setup.exe ] && [ -f inst/setup.part2.quv ] && [ -f inst/setup.part6.quv ] || fail "installer set: $(ls inst)"
no_larger_than 61440 inst/*
cmp -n 4000 module.exe inst/setup.exe || fail "the installer does not start with the module"
expect 0 "Extracting from setup.part6.quv" "$QUV" x inst/setup.exe -o inst-out
diff -r src inst-out/src > /dev/null || fail "installer set: extracted files differ"
rm -rf inst && mkdir inst
"$QUV" a -q -sfx=module.exe -v60k --old-volume-names inst/setup.exe src > /dev/null 2>&1 || fail "old names"
[ -f inst/setup.q00 ] && [ ! -e inst/setup.quv ] || fail "old-style installer set: $(ls inst)"
expect 0 "" "$QUV" t inst/setup.exe
expect 0 "inst/setup.q01 is a later volume of its set: reading from the first volume, inst/setup.exe" \
  "$QUV" t inst/setup.q01

# Sizes that hold no data, and the switches' mistakes: nothing is written.
rm -rf set && mkdir set
expect 2 "too small" "$QUV" a -v40 set/arc.quv src
expect 7 "-v takes a size" "$QUV" a -v10x set/arc.quv src
expect 7 "needs -v" "$QUV" a --old-volume-names set/arc.quv src
[ -z "$(ls set)" ] || fail "a failed run left files: $(ls set)"
# Existing volumes are kept unless -y is given.
"$QUV" a -q -v100k set/arc.quv src > /dev/null 2>&1 || fail "quv a -v100k"
before=$(md5sum set/arc.part2.quv)
expect 9 "arc.part1.quv exists" "$QUV" a -v100k set/arc.quv src/small.txt
[ "$(md5sum set/arc.part2.quv)" = "$before" ] || fail "an existing volume was replaced without -y"
expect 0 "" "$QUV" a -y -v100k set/arc.quv src

# Started on a later volume, x, t and l read the set from its first volume;
# without it they say that they read only part of the set.
for command in t l "x -o later"; do
  expect 0 "set/arc.part2.quv is a later volume of its set: reading from the first volume, set/arc.part1.quv" \
    "$QUV" $command set/arc.part2.quv
  [ "$command" != l ] || grep -q "random.bin$" out.log || fail "not listed from the first volume: $(cat out.log)"
done
diff -r src later/src > /dev/null || fail "not extracted from the first volume"
mv set/arc.part1.quv first.saved
expect 1 "only part of the set was read" "$QUV" t set/arc.part2.quv
mv first.saved set/arc.part1.quv
# A pipe or a folder where a volume should be is refused at once, never
# waited on.
mv set/arc.part2.quv part2.saved
mkfifo set/arc.part2.quv
expect 3 "Cannot find the next volume set/arc.part2.quv" timeout 20 "$QUV" t set/arc.part1.quv
rm set/arc.part2.quv && mkdir set/arc.part2.quv
expect 3 "Cannot find the next volume set/arc.part2.quv" "$QUV" t set/arc.part1.quv
rmdir set/arc.part2.quv && mv part2.saved set/arc.part2.quv

# A set that ends early: the missing volume is an error for x, t and l, and
# the file it cuts is not left half-written. -y answers no prompt.
mkdir moved
mv set/arc.part3.quv set/arc.part4.quv moved/
for switches in "" "-y"; do
  rm -rf part
  expect 3 "The required volume is absent" "$QUV" x $switches set/arc.part1.quv -o part
  grep -q "Cannot find the next volume set/arc.part3.quv" err.log || fail "the missing volume is not named: $(cat err.log)"
  ! grep -q "CRC failed" err.log || fail "the cut file is reported as damaged: $(cat err.log)"
done
[ ! -e part/src/random.bin ] || fail "a half-written file was left"
expect 3 "The required volume is absent" "$QUV" t set/arc.part1.quv
expect 1 "incomplete set" "$QUV" l set/arc.part1.quv
# On a terminal the prompt takes another path; the set goes on from there.
if command -v script > /dev/null; then
  rm -rf prompted
  printf 'moved/arc.part3.quv\n' | script -qec "$QUV x set/arc.part1.quv -o prompted" /dev/null > prompt.log 2>&1
  grep -q "Next volume is required: set/arc.part3.quv" prompt.log || fail "no prompt: $(cat prompt.log)"
  diff -r src prompted/src > /dev/null || fail "the set did not go on with the volume named at the prompt: $(cat prompt.log)"
fi
# A next volume that is not an archive ends the run as a fatal error.
echo "not an archive" > set/arc.part3.quv
expect 2 "unknown format or damaged" "$QUV" x set/arc.part1.quv -o notarc
mv moved/* set/

# A damaged byte in a middle volume: its part's CRC says so, the file that
# crosses it is removed, the rest is extracted.
python3 - <<'PY'
data = bytearray(open("set/arc.part2.quv", "rb").read())
data[len(data) // 2] ^= 0x55
open("set/arc.part2.quv", "wb").write(data)
PY
expect 3 "Packed data CRC failed in src.random.bin" "$QUV" x set/arc.part1.quv -o damaged
grep -q "CRC failed in src/random.bin" err.log || fail "no CRC failure for the damaged file: $(cat err.log)"
[ ! -e damaged/src/random.bin ] || fail "the damaged file was kept"
diff -r src/text damaged/src/text > /dev/null || fail "the rest of the set was not extracted"

finish volumes
