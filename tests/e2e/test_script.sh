# The installer script in the archive comment: the commands that set the
# destination and the silent and overwrite modes, each in the phase it acts
# in, and lines that are no command. The actions on the system are in
# test_actions.sh, the texts and the licence in test_viewer.sh.

# shellcheck source=tests/e2e/script_lib.sh
source "$ROOT/tests/e2e/script_lib.sh"

# --- destination ------------------------------------------------------------

case_path_forms() {
  payload
  local value dest
  mkdir out && cd out || return
  for value in 'C:\Script Absolute' '"C:\Script Quoted"' '.\rel\dir' 'Script Demo' '%QUV_PATH_TEST%\env'; do
    case "$value" in
      'C:\Script Absolute') dest=$WINEPREFIX/drive_c/Script\ Absolute ;;
      '"C:\Script Quoted"') dest=$WINEPREFIX/drive_c/Script\ Quoted ;;
      '.\rel\dir') dest=rel/dir ;;
      'Script Demo') dest=$WINEPREFIX/drive_c/Program\ Files/Script\ Demo ;;
      *) dest=$WINEPREFIX/drive_c/Script\ Env/env ;;
    esac
    printf 'Path=%s\r\n' "$value" >../comment.txt
    (cd .. && make_script_sfx)
    QUV_PATH_TEST='C:\Script Env' run_silent ../setup.exe /s
    expect_eq "$EXIT_CODE" 0 "exit code for $value"
    expect_file "$dest/a.txt" hello
  done
  # The box shows the folder; its list holds the script's folder.
  printf 'Path=Script Demo\r\n' >../comment.txt
  (cd .. && make_script_sfx)
  start_installer ../setup.exe
  wait_window "$TITLE"
  expect_eq "$(drv text "$TITLE" 101)" 'C:\Program Files\Script Demo' "destination box"
  drv click "$TITLE" 2
  finish_installer
}

case_save_path() {
  payload
  script <<'EOF'
SavePath
Path=C:\Saved Default
EOF
  make_script_sfx
  start_installer setup.exe
  wait_window "$TITLE"
  expect_eq "$(drv text "$TITLE" 101)" 'C:\Saved Default' "first destination"
  drv settext "$TITLE" 101 'C:\Saved Chosen'
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "first exit code"
  expect_file "$WINEPREFIX/drive_c/Saved Chosen/a.txt" hello
  local saved
  saved=$("$WINE" reg query 'HKCU\Software\Dorvex SFX' /v 'C%%Saved Default' 2>/dev/null | tr -d '\r')
  expect_match "$saved" '*REG_SZ*C:\\Saved Chosen*' "registry value"

  start_installer setup.exe
  wait_window "$TITLE"
  expect_eq "$(drv text "$TITLE" 101)" 'C:\Saved Chosen' "second destination"
  drv click "$TITLE" 2
  finish_installer
}

# --- silent and overwrite modes ---------------------------------------------

case_silent_modes() {
  payload
  local value n=0
  for value in 'Silent=1' 'Silent' 'Silent=2' 'Silent=3'; do
    n=$((n + 1))
    mkdir "out$n"
    printf '%s\r\n' "$value" >comment.txt
    make_script_sfx
    # Every mode but 0 starts the installation by itself.
    cd "out$n" || return
    start_installer ../setup.exe
    finish_installer
    cd .. || return
    expect_eq "$EXIT_CODE" 0 "exit code with $value"
    expect_file "out$n/a.txt" hello
  done
  # Silent=0 waits for Install, even after an earlier Silent line.
  printf 'Silent=2\r\nSilent=0\r\n' >comment.txt
  make_script_sfx
  mkdir out0 && cd out0 || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  expect_eq "$(drv enabled "$TITLE" 101)" 1 "destination box"
  drv click "$TITLE" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code with Silent=0"
  [ -e a.txt ] && fail "Silent=0 extracted by itself"
}

# The silent switch of the command line wins over Silent=0.
case_silent_switch_wins() {
  payload
  printf 'Silent=0\r\n' >comment.txt
  make_script_sfx
  mkdir out && cd out || return
  run_silent ../setup.exe -s
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt hello
}

case_overwrite_modes() {
  payload
  # A file that is always new, so that a run that keeps a.txt still extracts
  # something (a run that extracts nothing warns with code 1).
  echo new >src/b.txt
  local value expected n=0
  for value in 'Overwrite=1:hello' 'Overwrite:hello' 'Overwrite=2:old' 'Overwrite=2\r\nOverwrite=3:old'; do
    n=$((n + 1))
    expected=${value##*:}
    mkdir "out$n"
    echo old >"out$n/a.txt"
    printf "Silent=1\\r\\n${value%:*}\\r\\n" >comment.txt
    make_script_sfx
    cd "out$n" || return
    run_silent ../setup.exe
    cd .. || return
    expect_eq "$EXIT_CODE" 0 "exit code with ${value%:*}"
    expect_file "out$n/a.txt" "$expected"
  done
  # Overwrite=0 asks for each file, also after Overwrite=1.
  printf 'Silent=1\r\nOverwrite=1\r\nOverwrite=0\r\n' >comment.txt
  make_script_sfx
  mkdir ask && cd ask || return
  echo old >a.txt
  start_installer ../setup.exe
  wait_window "Confirm file replace"
  drv click "Confirm file replace" 109
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code after No"
  expect_file a.txt old
}

# ExtSign, unknown names and prose do nothing.
case_inert_lines() {
  payload
  script <<'EOF'
This installer has a comment.
ExtSign=anything
Save Path
;Silent=1
 Silent=1
EOF
  make_script_sfx
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  expect_match "$(drv text "$TITLE" 103)" " Press Install button*" "default text"
  drv click "$TITLE" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
}

run_case path_forms case_path_forms
run_case save_path case_save_path
run_case silent_modes case_silent_modes
run_case silent_switch_wins case_silent_switch_wins
run_case overwrite_modes case_overwrite_modes
run_case inert_lines case_inert_lines
