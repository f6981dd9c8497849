#!/bin/bash
# quv a when memory runs out while it reads and packs: on the archive thread
# (-mt1) or on a worker (-mt2), the run ends with "Not enough memory" and exit
# code 8, never with an abort, and leaves no archive or temporary file.
# (What it reads of files that change under it: tests/pack/archive_builder_test.cpp.)
source "$(dirname "$0")/common.bash"

if ! (ulimit -v 30000 && "$QUV" --version) > /dev/null 2>&1; then
  # Sanitizers reserve far more address space than any limit here allows.
  echo "reading: this build of quv cannot start under a memory limit; the out-of-memory cases are left out"
  finish "reading"
  exit 0
fi
mkdir t
seq 1 100000 > t/n.txt
seq 100000 200000 > t/m.txt
for run in "1 30000" "2 60000"; do
  read -r threads limit <<< "$run"
  CASE="-mt$threads under $limit KB"
  (ulimit -v "$limit" && timeout 60 "$QUV" a -q -mt"$threads" a.quv t > out.log 2> err.log)
  code=$?
  [ $code -eq 8 ] && grep -qx "Not enough memory" err.log || fail "exit code $code: $(tail -3 err.log)"
  [ -z "$(ls a.quv* 2> /dev/null)" ] || fail "left behind: $(ls a.quv*)"
done
finish "reading"
