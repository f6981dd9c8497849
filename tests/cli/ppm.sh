#!/bin/bash
# The PPM model in quv a: chosen for text at -m4 and -m5, forced with --ppm,
# kept out with --lz; shown by quv l -f and --json; extracted exactly.
source "$(dirname "$0")/common.bash"

mkdir src
# Text without long repeats: the licence's words in a random order.
python3 - <<'PY'
import random
random.seed(3)
words = open("/usr/share/common-licenses/GPL-3").read().split()
lines = (" ".join(random.choice(words) for _ in range(random.randint(4, 14))) for _ in range(30000))
open("src/text.txt", "w").write("\n".join(lines) + "\n")
PY
python3 -c 'import random, sys; random.seed(4); sys.stdout.buffer.write(random.randbytes(300000))' > src/random.bin

check_extract() {  # archive
  rm -rf out
  "$QUV" x -q "$1" -o out || fail "x $1"
  cmp src/text.txt out/src/text.txt || fail "text differs in $1"
  cmp src/random.bin out/src/random.bin || fail "random differs in $1"
}

for solid in "" "-s"; do
  CASE="-m5 $solid"
  rm -f a.quv a1.quv
  "$QUV" a -q -m5 $solid a.quv src > /dev/null || fail "quv a"
  "$QUV" l -f a.quv > list.log
  grep -q 'text.txt  \[ppm o8 128 MB\]' list.log || fail "text not packed with PPM: $(cat list.log)"
  ! grep 'random.bin' list.log | grep -q ppm || fail "random data packed with PPM"
  check_extract a.quv
  # The choice is the same on every thread.
  "$QUV" a -q -m5 $solid -mt1 a1.quv src > /dev/null
  cmp -s a.quv a1.quv || fail "-mt1 made another archive"
done
CASE=""

"$QUV" a -q -m3 b.quv src > /dev/null
! "$QUV" l -f b.quv | grep -q ppm || fail "-m3 chose PPM"
"$QUV" a -q -m5 --lz c.quv src > /dev/null
! "$QUV" l -f c.quv | grep -q ppm || fail "--lz packed with PPM"

"$QUV" a -q -m2 -s --ppm=4:2 d.quv src > /dev/null || fail "quv a --ppm=4:2"
[ "$(grep -c '\[ppm o4 2 MB\]' <("$QUV" l -f d.quv))" -eq 2 ] || fail "--ppm=4:2 not on both: $("$QUV" l -f d.quv)"
"$QUV" l -f --json d.quv | grep -q '"ppm": {"order": 4, "megabytes": 2}' || fail "ppm not in --json"
"$QUV" t -q d.quv || fail "quv t --ppm archive"
check_extract d.quv
"$QUV" a -q -m5 --ppm=19 e.quv src/text.txt > /dev/null || fail "quv a --ppm=19"
"$QUV" l -f e.quv | grep -q '\[ppm o19 128 MB\]' || fail "--ppm=19 keeps the level's memory"
# Smaller than LZ by far, or the choice above would be pointless.
[ "$(stat -c %s a.quv)" -lt "$(stat -c %s c.quv)" ] || fail "PPM archive not smaller than LZ"

for bad in --ppm=1 --ppm=17 --ppm=20 --ppm=67 --ppm=6:0 --ppm=6:257 --ppm=6: --ppm=x --ppm=6:8x; do
  "$QUV" a -m5 "$bad" bad.quv src > /dev/null 2> err.log
  [ $? -eq 7 ] || fail "$bad not a usage error"
  grep -q -- "--ppm takes ORDER" err.log || fail "$bad: $(cat err.log)"
done
"$QUV" a -m5 --ppm --lz bad.quv src > /dev/null 2> err.log
[ $? -eq 7 ] && grep -q "exclude each other" err.log || fail "--ppm with --lz"
"$QUV" a -m0 --ppm bad.quv src > /dev/null 2> err.log
[ $? -eq 7 ] && grep -q "needs a compression level" err.log || fail "--ppm with -m0"
[ ! -e bad.quv ] || fail "a wrong command line created an archive"
finish "ppm"
