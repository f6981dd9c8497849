#!/bin/bash
# quv a -mt: the archive is the same bytes whatever the number of threads,
# the "Adding" lines come in archive order, and a cancel stops every thread.
source "$(dirname "$0")/common.bash"

# Text that packs well, data that does not shrink (stored after all), an
# empty file, folders, and one file above the size that is packed as a job
# (so that it streams between the jobs' entries).
mkdir -p src/a/b src/c
for i in 1 2 3 4 5 6; do
  seq $((i * 7000)) | sed "s/^/line $i: /" > "src/a/text$i.txt"
done
head -c 200000 /dev/urandom > src/a/b/random.bin
: > src/a/empty.txt
seq 300000 > src/c/big.txt
head -c 34000000 /dev/zero >> src/c/big.txt
cp src/a/text3.txt src/c/copy.txt

for mode in "-m1" "-m3 -s" "-m5 --no-filters" "-m2 -psecret"; do
  CASE="$mode"
  for threads in 1 2 3; do
    "$QUV" a $mode -mt$threads out$threads.quv src > add$threads.log || fail "quv a -mt$threads"
  done
  if [[ "$mode" == *-p* ]]; then
    # Salts are random: compare what the archives hold instead.
    for threads in 2 3; do
      "$QUV" x -q -psecret out$threads.quv -o x$threads || fail "quv x -mt$threads"
      diff -r src x$threads/src || fail "-mt$threads: files differ"
    done
  else
    cmp -s out1.quv out2.quv || fail "-mt1 and -mt2 archives differ"
    cmp -s out1.quv out3.quv || fail "-mt1 and -mt3 archives differ"
    "$QUV" x -q out2.quv -o x || fail "quv x"
    diff -r src x/src || fail "files differ"
  fi
  for threads in 2 3; do
    diff <(grep ^Adding add1.log) <(grep ^Adding add$threads.log) > /dev/null || fail "-mt$threads: Adding lines differ"
  done
  rm -rf out?.quv x x?
done
CASE=""

# The default is one thread per processor: still the same archive.
"$QUV" a -m1 -mt1 one.quv src > /dev/null && "$QUV" a -m1 all.quv src > /dev/null || fail "quv a"
cmp -s one.quv all.quv || fail "default thread count: archive differs"

for bad in -mt0 -mtx -mt2x -mt300; do
  "$QUV" a $bad bad.quv src > /dev/null 2>&1
  [ $? -eq 7 ] || fail "$bad should be a usage error"
done
[ ! -e bad.quv ] || fail "a usage error created an archive"

# A file larger than a piece (1 MB at -m3, 4 MB at -m4) and a solid group
# are parsed piece by piece on every thread: the pieces lie where they lie
# whatever the number of threads, so the archive is still the same bytes.
# The large file repeats its start megabytes later. The group holds a
# program (x86 filter blocks within pieces), text in random word order (PPM
# entries between LZ ones at -m4), an empty file, and entries that end
# inside a piece.
rm -rf src large && mkdir -p src/group large
seq 200000 | sed 's/^/row /' > large/large.txt
head -c 300000 /dev/urandom >> large/large.txt
head -c 2000000 large/large.txt >> large/large.txt
cp "$QUV" src/group/program
python3 - <<'PY'
import random
random.seed(5)
words = open("/usr/share/common-licenses/GPL-3").read().split()
lines = (" ".join(random.choice(words) for _ in range(random.randint(4, 14))) for _ in range(5000))
open("src/group/words.txt", "w").write("\n".join(lines) + "\n")
PY
for i in 1 2 3; do seq $((i * 20000)) | sed "s/^/entry $i: /" > "src/group/text$i.txt"; done
: > src/group/empty
head -c 400000 large/large.txt > src/group/rows.txt
for mode in "-m3 large" "-m4 --lz large" "-m3 -s src" "-m4 -s src"; do
  CASE="$mode"
  set -- $mode
  input=${!#}
  for threads in 1 2 3; do
    "$QUV" a "${@:1:$#-1}" -mt$threads p$threads.quv "$input" > padd$threads.log || fail "quv a -mt$threads"
  done
  cmp -s p1.quv p2.quv || fail "-mt1 and -mt2 archives differ"
  cmp -s p1.quv p3.quv || fail "-mt1 and -mt3 archives differ"
  "$QUV" x -q p3.quv -o px || fail "quv x"
  diff -r "$input" "px/$input" || fail "files differ"
  rm -rf p?.quv px
done
CASE=""
grep -q "ppm" padd1.log || fail "-m4 -s: no entry was coded with PPM"
grep -q "x86" padd1.log || fail "-m4 -s: the program had no x86 filter"

# Ctrl-C while quv packs on two threads: exit code 255, nothing left.
expect_cancelled() {  # what input...
  local what=$1 pid code
  shift
  "$QUV" a -q -m5 -mt2 cancel.quv "$@" > /dev/null &
  pid=$!
  sleep 1
  kill -INT $pid
  wait $pid
  code=$?
  [ $code -eq 255 ] || fail "cancel of $what: exit code $code, expected 255"
  ! compgen -G "cancel.quv*" > /dev/null || fail "cancel of $what left an archive behind"
}

rm -rf src && mkdir src
for i in 1 2 3 4; do seq $((1000000 + i)) > "src/f$i.txt"; done
# Several files side by side, then the pieces of one file.
expect_cancelled "several files" src
cat src/f*.txt > one.txt
expect_cancelled "one file" one.txt
finish "threads"
