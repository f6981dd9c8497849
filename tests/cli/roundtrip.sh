#!/bin/bash
# Folder trees through quv a, l, t and x: contents, empty files and folders,
# deep nesting, Unicode names, read-only files, times with fractions, solid.
source "$(dirname "$0")/common.bash"
set -e

mkdir -p src/tree/empty-folder "src/tree/$(printf 'd%.0s/' {1..30})"
printf 'hello\n' > src/tree/hello.txt
: > src/tree/empty.txt
head -c 300000 /dev/urandom > src/tree/random.bin
echo deep > "src/tree/$(printf 'd%.0s/' {1..30})deep.txt"
echo unicode > "src/tree/Журнал ünïcödé 日本.txt"
echo cafe > "src/tree/café.txt"
echo ro > src/tree/readonly.txt
chmod a-w src/tree/readonly.txt
touch -d '2021-03-04 05:06:07.1234567' src/tree/hello.txt
touch -d '2019-12-31 23:59:59.5' src/tree/empty-folder

for mode in "" "-s"; do
  rm -rf out archive.quv
  "$QUV" a -q $mode archive.quv src/tree > add.log || fail "quv a $mode"
  "$QUV" l archive.quv > list.log || fail "quv l"
  grep -q 'Журнал ünïcödé 日本.txt' list.log || fail "Unicode name missing from the list"
  "$QUV" t -q archive.quv || fail "quv t $mode"
  "$QUV" x -q archive.quv -o out || fail "quv x $mode"
  diff -r src/tree out/tree || fail "trees differ ($mode)"
  [ -d out/tree/empty-folder ] || fail "empty folder missing"
  [ -f out/tree/empty.txt ] && [ ! -s out/tree/empty.txt ] || fail "empty file missing"
  [ "$(stat -c %y src/tree/hello.txt)" = "$(stat -c %y out/tree/hello.txt)" ] || fail "time of hello.txt"
  [ "$(stat -c %y src/tree/empty-folder)" = "$(stat -c %y out/tree/empty-folder)" ] || fail "folder time"
  [ ! -w out/tree/readonly.txt ] || [ "$(id -u)" -eq 0 ] || fail "read-only file became writable"
  [ "$(stat -c %A out/tree/readonly.txt | cut -c3)" = "-" ] || fail "read-only bit lost"
done

# Contents only with a trailing slash.
"$QUV" a -q contents.quv src/tree/ > /dev/null
"$QUV" l contents.quv | grep -q ' hello.txt$' || fail "trailing slash should store the contents"

# Refuses to overwrite an archive unless asked.
if "$QUV" a -q archive.quv src/tree/hello.txt 2>/dev/null; then fail "overwrote without -y"; fi
"$QUV" a -q -y archive.quv src/tree/hello.txt > /dev/null || fail "-y did not replace"
! compgen -G "archive.quv*.quvtmp" > /dev/null || fail "temporary file left"

# An existing file is kept without a terminal unless -y is given.
echo changed > out/tree/hello.txt
code=0
"$QUV" x -q archive.quv -o out/tree > /dev/null 2>&1 || code=$?
[ $code -eq 1 ] || fail "keeping the only file should be the warning 'nothing extracted', got $code"
grep -q changed out/tree/hello.txt || fail "file replaced without -y"
"$QUV" x -q -y archive.quv -o out/tree > /dev/null
grep -q hello out/tree/hello.txt || fail "-y did not replace the file"
finish "roundtrip"
