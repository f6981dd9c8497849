# The password prompt. Archives with encrypted entries are made by setting
# the encrypted flag on the entries of a stored archive (the driver fixes the
# header checksums): that is enough to make the extraction ask.

encrypted_installer() {
  mkdir -p src
  echo hello >src/a.txt
  echo world >src/b.txt
  make_sfx setup.exe src
  expect_eq "$(drv markencrypted setup.exe)" 2 "entries marked"
}

# A password typed once serves every later entry.
case_asked_once() {
  encrypted_installer
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
  wait_window "Enter password"
  shot password-prompt "Enter password"
  expect_eq "$(drv text "Enter password" 102)" a.txt "name in the prompt"
  drv settext "Enter password" 101 secret
  drv click "Enter password" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  [ -e a.txt ] && [ -e b.txt ] || fail "files not extracted"
}

# Cancel stops the run; as nothing was extracted the extraction has recorded
# its warning code, which a cancel does not replace.
case_cancelled() {
  encrypted_installer
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
  wait_window "Enter password"
  drv click "Enter password" 2
  wait_window Error
  drv click Error 1
  drv waittext "$TITLE" 1 Close 15000 || fail "no Close button"
  shot password-cancelled-log "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 1 "exit code"
  [ -e a.txt ] && fail "extracted without a password"
}

run_case asked_once case_asked_once
run_case cancelled case_cancelled
