#!/bin/bash
# Choosing what quv x and t take (names, wildcards, -x, @LISTFILE, --), -so,
# kept files and the summary, quv l --json, and messages with their reasons.
source "$(dirname "$0")/common.bash"

mkdir -p src/docs src/bin
echo readme > src/README.txt
echo guide > src/docs/guide.txt
echo notes > src/docs/notes.md
echo tool > src/bin/tool
echo dash > src/-dash.txt
echo unicode > "src/日本.txt"
"$QUV" a -q -s a.quv src/ > /dev/null || fail "quv a"

# extracts ARGS...: the sorted list of files quv x gives for the arguments.
extracts() {
  rm -rf out
  "$QUV" x -q a.quv -o out "$@" > /dev/null 2>&1
  (cd out 2>/dev/null && find . -type f | sort | tr '\n' ' ')
}
check() {  # expected actual what
  [ "$1" = "$2" ] || fail "$3: got [$2], expected [$1]"
}
check "./README.txt " "$(extracts README.txt)" "one name"
check "./docs/guide.txt ./docs/notes.md " "$(extracts docs)" "a folder"
check "./README.txt ./docs/guide.txt " "$(extracts '*.txt' -x '日本.txt' -x '-dash.txt')" "wildcard and -x"
check "./-dash.txt " "$(extracts -- -dash.txt)" "-- before a name"
check "./日本.txt " "$(extracts '日本.txt')" "a Unicode name"
printf 'bin/tool\r\ndocs/notes.md\n\n' > list.txt
check "./bin/tool ./docs/notes.md " "$(extracts @list.txt)" "@LISTFILE"
check "./docs/guide.txt " "$(extracts 'docs/*' -x '*.md')" "a folder wildcard"
"$QUV" t -q a.quv docs > t.out 2>&1 || fail "quv t with a name"
grep -q "Tested 2 files, 0 folders, 12 bytes; 0 skipped; 0 errors" t.out || fail "test summary: $(cat t.out)"

# -so: the chosen files' data, in archive order, and nothing else on stdout.
"$QUV" x -so a.quv README.txt docs/guide.txt > data.out 2> so.err || fail "-so: $(cat so.err)"
check "$(printf 'readme\nguide')" "$(cat data.out)" "-so data"
[ ! -e README.txt ] || fail "-so created a file"
grep -q "Written 2 files" so.err || fail "-so summary on stderr: $(cat so.err)"

# Existing files without a terminal: kept, said so, counted.
rm -rf out && "$QUV" x -q a.quv -o out > /dev/null
echo changed > out/README.txt
"$QUV" x a.quv -o out README.txt docs/guide.txt < /dev/null > x.out 2>&1
code=$?
[ $code -eq 1 ] || fail "only kept files: exit code $code, expected 1"
grep -q "Extracting README.txt  skipped (exists)" x.out || fail "no skipped line: $(cat x.out)"
grep -q "All OK" x.out && fail "All OK although nothing was extracted"
grep -q "Extracted 0 files, 0 folders, 0 bytes; 2 skipped" x.out || fail "summary: $(cat x.out)"
check changed "$(cat out/README.txt)" "kept file"

# Keeping on purpose (-n, or "n" and "v" at the prompt) is no error: exit
# code 0, counted as skipped.
"$QUV" x a.quv -o out README.txt docs/guide.txt -n > x.out 2>&1
code=$?
[ $code -eq 0 ] || fail "-n: exit code $code"
grep -q "2 skipped; 0 errors" x.out && ! grep -q "There were errors" x.out || fail "-n summary: $(cat x.out)"
for answer in n v; do
  script -qec "'$QUV' x a.quv -o out README.txt" /dev/null <<< "$answer" > tty.out
  code=$?
  [ $code -eq 0 ] && grep -q "1 skipped; 0 errors" tty.out || fail "'$answer' at the prompt: exit code $code: $(cat tty.out)"
done
check changed "$(cat out/README.txt)" "kept file"

# The progress bar: on a terminal it reaches 100% with -q and is gone with
# -qq; without a terminal nothing of it is written.
head -c 3000000 /dev/urandom > big.bin && "$QUV" a -q -y big.quv big.bin > /dev/null
grep -q $'\r' x.out && fail "progress bar without a terminal"
script -qec "'$QUV' x -q -y big.quv -o bar" /dev/null < /dev/null > tty.out
grep -q '\[#*\] 100%' tty.out || fail "no bar at 100% on a terminal: $(cat -v tty.out)"
script -qec "'$QUV' x -qq -y big.quv -o bar" /dev/null < /dev/null > tty.out
grep -q '%' tty.out && fail "-qq shows a bar: $(cat -v tty.out)"

# quv l --json.
"$QUV" l --json -f a.quv > list.json || fail "quv l --json"
python3 - <<'PY' || fail "json listing"
import json
doc = json.load(open("list.json"))
entries = {e["name"]: e for e in doc["entries"]}
assert doc["solid"] is True and doc["damaged"] is False, doc
e = entries["docs/guide.txt"]
assert e["size"] == 6 and e["folder"] is False and e["host"] == "Unix", e
assert e["attributeText"] == "-rw-r--r--" or e["attributeText"].startswith("-rw"), e
assert e["volume"] == {"file": "a.quv", "number": 1, "parts": 1}, e
assert isinstance(e["filters"], list) and e["method"] == 3, e
assert entries["docs"]["folder"] is True
assert "日本.txt" in entries
PY

# The operating system's reason, and the root cause first.
echo file > blocker
"$QUV" x -q a.quv -o blocker/dest > err.out 2>&1
head -1 err.out | grep -q "Cannot create folder blocker/dest: Not a directory" ||
  fail "root cause not first: $(head -3 err.out)"
[ "$(grep -c 'Cannot create folder' err.out)" -eq 1 ] || fail "the root cause more than once: $(cat err.out)"
"$QUV" l missing.quv 2> err.out
grep -q "Cannot open missing.quv: No such file or directory" err.out || fail "reason: $(cat err.out)"
finish "choosing"
