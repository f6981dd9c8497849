#!/bin/bash
# What quv a reads and plans before it writes: memory that runs out, and the
# installation script checked against the files of the installer. (Files
# that change while they are read: tests/pack/archive_builder_test.cpp.)
source "$(dirname "$0")/common.bash"

# On the archive thread (-mt1) or on a worker (-mt2), memory that runs out
# ends the run with "Not enough memory" and exit code 8, never with an
# abort, and leaves no archive or temporary file.
case_out_of_memory() {
  if ! (ulimit -v 30000 && "$QUV" --version) > /dev/null 2>&1; then
    # Sanitizers reserve far more address space than any limit here allows.
    echo "reading: this build of quv cannot start under a memory limit; the out-of-memory cases are left out"
    return
  fi
  seq 1 100000 > t/n.txt
  seq 100000 200000 > t/m.txt
  local run threads limit code
  for run in "1 30000" "2 60000"; do
    read -r threads limit <<< "$run"
    (ulimit -v "$limit" && timeout 60 "$QUV" a -q -mt"$threads" a.quv t > out.log 2> err.log)
    code=$?
    [ $code -eq 8 ] && grep -qx "Not enough memory" err.log ||
      fail "-mt$threads under $limit KB: exit code $code: $(tail -3 err.log)"
    [ -z "$(ls a.quv* 2> /dev/null)" ] || fail "-mt$threads under $limit KB left $(ls a.quv*)"
  done
}

# The script names files of the installer: quv a and quv l judge it by them.
case_script_against_the_files() {
  # A stand-in module: a Windows program image with the module's marker.
  python3 -c 'import sys; sys.stdout.buffer.write(b"MZ" + bytes(58) + (64).to_bytes(4, "little") + b"PE\0\0" + b"QuvHtmlClassName".ljust(4000, b"\0"))' > module.exe
  mkdir t/Tools; echo x > t/Tools/Setup.exe
  printf 'Setup=tools\\setup /q\r\nSetup=tools\\missing.exe\r\nShortcut=D,Tools\\Setup.exe,..\\x\r\n' > script.txt
  "$QUV" a -q -sfx=module.exe -z script.txt setup.exe t/ > out.log 2> err.log
  local code=$?
  local expected="script.txt line 2: Setup names a program by a relative path that the installer does not hold (tools\\missing.exe); unless the user's machine has it, the installation ends with exit code 2
script.txt line 3: Shortcut folder (field 3) climbs out of its special folder with '..'; the module makes no link for it
script.txt: no Overwrite command: a silent installation over an existing copy stops at the replace prompt (Overwrite=1 replaces, Overwrite=2 keeps, Overwrite=0 asks)"
  [ $code -eq 1 ] && [ "$(cat err.log)" = "$expected" ] || fail "quv a: exit code $code: $(cat err.log)"
  "$QUV" l setup.exe > /dev/null 2> err.log
  [ "$(cat err.log)" = "${expected//script.txt/setup.exe: script}" ] || fail "quv l: $(cat err.log)"
  "$QUV" l --json setup.exe 2> /dev/null | grep -q '"scriptFindings": \[{"line": 2, .*}, {"line": null, "text": "no Overwrite' ||
    fail "quv l --json: $("$QUV" l --json setup.exe 2>&1 | tail -1)"
  "$QUV" a -q -y --strict -sfx=module.exe -z script.txt strict.exe t/ > /dev/null 2>&1
  code=$?
  [ $code -eq 7 ] && [ ! -e strict.exe ] || fail "--strict: exit code $code"
}

for CASE in $(declare -F | awk '/ case_/ {print $3}'); do
  rm -rf t a.quv* ./*.exe && mkdir t
  $CASE
done
finish "reading"
