# Encrypted installers made by quv a -p and -hp, extracted by the module:
# the password typed into its prompt once, a wrong one, a cancelled prompt,
# encrypted headers that hide the script until the password is given, and
# silent runs, which still ask for it.

# Text, a Windows program (its code goes through the x86 filter) and a file
# in a folder.
payload() {
  mkdir -p src/sub
  echo hello >src/a.txt
  seq 1 20000 >src/numbers.txt
  cp "$DRIVER" src/program.exe
  echo world >src/sub/b.txt
}

expect_payload() {
  expect_file a.txt hello
  expect_file sub/b.txt world
  cmp -s numbers.txt ../src/numbers.txt || fail "numbers.txt differs"
  cmp -s program.exe ../src/program.exe || fail "program.exe differs"
}

# After errors: the message box, then the start dialog in Close mode with
# its log, saved as a screenshot and kept in LOG; Close ends the run.
close_with_log() {  # screenshot-name
  wait_window Error
  drv click Error 1
  drv waittext "$TITLE" 1 Close 15000 || fail "no Close button"
  LOG=$(drv text "$TITLE" 103)
  shot "$1" "$TITLE"
  drv click "$TITLE" 1
  finish_installer
}

# Builds the installer from the payload with quv a's switches, starts it in
# out/ and presses Install.
start_install() {  # switches...
  payload
  make_sfx setup.exe src "$@"
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
}

# Builds the installer with encrypted headers and the script given, and
# starts it in out/.
start_hidden() {  # script-text
  payload
  printf '%b' "$1" >script.txt
  make_sfx setup.exe src -hpsecret -z script.txt
  mkdir out && cd out || return
  start_installer ../setup.exe
}

type_password() {  # password
  wait_window "Enter password"
  drv settext "Enter password" 101 "$1"
  drv click "Enter password" 1
}

# A solid archive with filters: the prompt names the first file, a password
# typed once serves every later entry.
case_asked_once() {
  start_install -s -m5 -psecret
  "$QUV" l -f ../setup.exe -psecret | grep -q 'program.exe  \[filters: x86' || fail "no filtered entry"
  wait_window "Enter password"
  shot password-prompt "Enter password"
  expect_eq "$(drv text "Enter password" 102)" a.txt "name in the prompt"
  type_password secret
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_payload
}

# A wrong password: CRC errors in the log, exit code 3, no file left.
case_wrong_password() {
  start_install -psecret
  type_password guessed
  close_with_log password-wrong-log
  case "$LOG" in *"CRC failed in the encrypted file numbers.txt (wrong password ?)"*) ;;
    *) fail "log lacks the wrong password: $LOG" ;; esac
  expect_eq "$EXIT_CODE" 3 "exit code"
  [ -z "$(find . -type f)" ] || fail "files left by a wrong password: $(find . -type f)"
}

# Cancel stops the run; as nothing was extracted the extraction has recorded
# its warning code, which a cancel does not replace.
case_cancelled() {
  start_install -psecret
  wait_window "Enter password"
  drv click "Enter password" 2
  close_with_log password-cancelled-log
  expect_eq "$EXIT_CODE" 1 "exit code"
  [ -e a.txt ] && fail "extracted without a password"
}

# Encrypted headers: the prompt comes first, before the start dialog, since
# the script itself is encrypted; the start dialog then shows the script's
# title and the extraction asks no more. (No Text block: its viewer asks for
# the browser control, which the tests disable, so the class is then looked
# for as a local server through Wine's COM service; after the folder browser
# of an earlier test, Wine's service manager never answered the request to
# start that service and the installer waited for ever inside CoCreateInstance.)
case_headers() {
  start_hidden 'Title=Hidden script\r\nOverwrite=0\r\n'
  wait_window "Enter password"
  case "$(drv text "Enter password" 102)" in *\\setup.exe) ;; *) fail "the prompt does not name the installer" ;; esac
  shot password-headers-prompt "Enter password"
  type_password secret
  wait_window "Hidden script"
  drv click "Hidden script" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_payload
}

# Encrypted headers and a wrong password: no script, and the extraction
# stops at the first header with exit code 3.
case_headers_wrong() {
  start_hidden 'Title=Hidden script\r\nOverwrite=0\r\n'
  type_password guessed
  wait_window "$TITLE"
  drv click "$TITLE" 1
  close_with_log password-headers-wrong-log
  case "$LOG" in *"(wrong password ?)"*) ;; *) fail "log lacks the wrong password: $LOG" ;; esac
  expect_eq "$EXIT_CODE" 3 "exit code"
  [ -z "$(find . -type f)" ] || fail "files extracted with a wrong password"
}

# Silent runs: /s with encrypted data, and a script with Silent=1 behind
# encrypted headers. The module has no password switch, so the prompt is the
# one window either run shows.
case_silent() {
  payload
  make_sfx setup.exe src -m3 -psecret
  mkdir out && cd out || return
  start_installer ../setup.exe /s
  type_password secret
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code with /s"
  expect_payload

  cd .. && rm -rf out && mkdir out && cd out || return
  printf 'Silent=1\r\nOverwrite=0\r\n' >../script.txt
  make_sfx ../setup2.exe ../src -hpsecret -z ../script.txt
  start_installer ../setup2.exe
  type_password secret
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code with Silent=1"
  expect_payload
}

run_case asked_once case_asked_once
run_case wrong_password case_wrong_password
run_case cancelled case_cancelled
run_case headers case_headers
run_case headers_wrong case_headers_wrong
run_case silent case_silent
