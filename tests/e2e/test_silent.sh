# Silent runs: -s and /s extract into the current folder without showing the
# dialog, and the exit code tells how it went. Errors keep the dialog open in
# Close mode so that the log can be read.

payload() {
  mkdir -p src/sub
  echo hello >src/a.txt
  echo world >src/sub/b.txt
}

case_switches() {
  payload
  make_sfx setup.exe src
  local switch n=0 dir
  for switch in /s -s /S; do
    n=$((n + 1))
    dir=out$n
    mkdir "$dir"
    (cd "$dir" && timeout 60 "$WINE" ../setup.exe "$switch")
    expect_eq $? 0 "exit code with $switch"
    expect_file "$dir/a.txt" hello
    expect_file "$dir/sub/b.txt" world
  done
}

# A switch that is not -s alone starts the normal dialog.
case_not_a_switch() {
  payload
  make_sfx setup.exe src
  local args
  for args in "-sx" "x-s" "/sa"; do
    start_installer setup.exe "$args"
    wait_window "$TITLE"
    expect_eq "$(drv enabled "$TITLE" 1)" 1 "Install with $args"
    drv click "$TITLE" 2
    finish_installer
    expect_eq "$EXIT_CODE" 255 "exit code after Cancel with $args"
  done
  [ -e a.txt ] && fail "extracted without Install"
}

# A damaged file: the closing message names corrupt files, the dialog shows
# the log with the Install button turned into Close, and the code is 3. A
# reinstallation that replaces files (Overwrite=1) replaces the whole ones
# and leaves the old copy of the damaged one as it was, read-only or not.
case_damaged_file() {
  payload
  echo "DAMAGE-THIS-CONTENT" >src/c.txt
  printf 'Overwrite=1\r\n' >comment.txt
  # Stored, so that the test can find the file's bytes and spoil one.
  make_sfx setup.exe src -m0 -z comment.txt
  local offset
  offset=$(grep -obUa 'DAMAGE-THIS' setup.exe | head -1 | cut -d: -f1)
  printf 'X' | dd of=setup.exe bs=1 seek="$offset" conv=notrunc status=none
  mkdir out && cd out || return
  echo "old a" >a.txt
  echo "old c" >c.txt
  "$WINE" attrib +r 'a.txt' >/dev/null 2>&1
  start_installer ../setup.exe /s
  wait_window Error
  shot silent-damaged-message Error
  local message
  message=$(drv text Error 65535 2>/dev/null)
  drv click Error 1
  wait_window "$TITLE"
  expect_eq "$(drv text "$TITLE" 1)" Close "Install button after errors"
  local log
  log=$(drv text "$TITLE" 103)
  case "$log" in *"CRC failed in c.txt"*) ;; *) fail "log lacks the CRC error: $log" ;; esac
  shot silent-damaged-log "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 3 "exit code"
  expect_file a.txt hello
  expect_file c.txt "old c"
  expect_eq "$(ls)" "$(printf 'a.txt\nc.txt\nsub')" "files beside the old ones"
  : "$message"
}

# A file whose folder is taken by a file cannot be created: code 9. (The
# folder entry itself then meets the file and is answered No.)
case_cannot_create() {
  mkdir -p src/x
  echo inside >src/x/y.txt
  make_sfx setup.exe src
  mkdir out && cd out || return
  echo "a file in the way" >x
  start_installer ../setup.exe -s
  wait_window "Confirm file replace"
  drv click "Confirm file replace" 109
  wait_window Error
  shot silent-cannot-create-message Error
  drv click Error 1
  wait_window "$TITLE"
  local log
  log=$(drv text "$TITLE" 103)
  case "$log" in *"Cannot create"*) ;; *) fail "log lacks the create error: $log" ;; esac
  shot silent-cannot-create-log "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 9 "exit code"
}

# A Presetup that is there but cannot start fails a silent run (exit code 2),
# yet nothing waits for a click: no box of the shell's or of the run's own
# comes up, the files are extracted and the run ends by itself.
case_presetup_cannot_start() {
  payload
  printf 'Presetup=bad.exe /B\r\nOverwrite=0\r\n' >comment.txt
  "$QUV" a -y -z comment.txt -sfx="$MODULE" setup.exe src/ >/dev/null || fail "quv a failed"
  mkdir out && cd out || return
  echo "not a program" >bad.exe
  timeout 60 "$WINE" ../setup.exe /s
  expect_eq $? 2 "exit code"
  expect_file a.txt hello
  expect_file sub/b.txt world
}

# Device names are refused one by one; the other files are extracted.
case_device_names() {
  mkdir src
  echo device >src/CON
  echo device >src/nul.txt
  echo ok >src/ok.txt
  echo repaired >'src/a?b.txt'
  # quv stores them with a warning (exit code 1) that extraction refuses them.
  "$QUV" a -y -sfx="$MODULE" setup.exe src/ >/dev/null 2>warnings.txt
  expect_eq "$?" 1 "quv a exit code"
  grep -q "src/CON: Windows keeps this name for a device, so it will not be extracted on Windows" warnings.txt || fail "no warning: $(cat warnings.txt)"
  mkdir out && cd out || return
  start_installer ../setup.exe -s
  wait_window Error
  drv click Error 1
  wait_window "$TITLE"
  local log
  log=$(drv text "$TITLE" 103)
  case "$log" in *"Cannot create CON"*"Cannot create nul.txt"*) ;; *) fail "log lacks the refusals: $log" ;; esac
  case "$log" in *"Cannot create a?b.txt"*) ;; *) fail "log lacks the name that is repaired: $log" ;; esac
  case "$log" in *"disk is full"*) fail "a device name read as a full disk: $log" ;; esac
  shot silent-device-names "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 9 "exit code"
  expect_file ok.txt ok
  expect_file a_b.txt repaired
}

# Cancel in the replace prompt of a silent run ends it with 255.
case_cancel() {
  payload
  make_sfx setup.exe src
  mkdir out && cd out || return
  echo old >a.txt
  start_installer ../setup.exe /s
  wait_window "Confirm file replace"
  shot silent-replace-prompt "Confirm file replace"
  drv click "Confirm file replace" 113
  wait_window "$TITLE"
  shot silent-cancelled-log "$TITLE"
  drv click "$TITLE" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
  expect_file a.txt old
}

# Without a display the dialog cannot be made: the run must not report
# success.
case_no_display() {
  payload
  make_sfx setup.exe src
  mkdir out && cd out || return
  DISPLAY= timeout 60 "$WINE" ../setup.exe /s
  expect_eq $? 1 "exit code"
  [ -e a.txt ] && fail "extracted without a dialog"
}

# PPM blocks: every file through the model, then the packer's own choice,
# which puts PPM and LZ entries into one solid stream.
case_ppm() {
  mkdir -p src/sub
  cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 >src/licences.txt
  head -c 300000 "$QUV" >src/sub/program
  python3 -c 'import random, sys; random.seed(6); sys.stdout.buffer.write(random.randbytes(40000))' >src/sub/random.bin
  local n=0 args f
  for args in "-m3 --ppm=6:8" "-m5"; do
    n=$((n + 1))
    make_sfx setup$n.exe src $args
    "$QUV" l -f setup$n.exe | grep -q 'licences.txt  \[ppm' || fail "licences.txt not packed with PPM ($args)"
    mkdir out$n
    (cd out$n && timeout 60 "$WINE" ../setup$n.exe /s)
    expect_eq $? 0 "exit code ($args)"
    for f in licences.txt sub/program sub/random.bin; do
      cmp -s "src/$f" "out$n/$f" || fail "$f differs ($args)"
    done
  done
}

run_case switches case_switches
run_case no_display case_no_display
run_case not_a_switch case_not_a_switch
run_case damaged_file case_damaged_file
run_case cannot_create case_cannot_create
run_case presetup_cannot_start case_presetup_cannot_start
run_case cancel case_cancel
run_case device_names case_device_names
run_case ppm case_ppm
