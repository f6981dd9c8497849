# A translation block between the module and the archive changes the texts,
# can mirror the dialogs and can enlarge them.

payload() {
  mkdir -p src
  echo hello >src/a.txt
}

# Left, top, width and height of a control (0: the dialog) on the screen.
rect() { drv rect "$TITLE" "$1"; }

case_translated_texts() {
  payload
  translation_block lang.txt \
    '$STARTDLGDorvex self-extracting archive' 'Selbstentpackendes Archiv' \
    '$STARTDLGInstall' 'Installieren' \
    '$STARTDLG&Destination folder' '&Zielordner' \
    's<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>' \
    '<ul><li>Mit <b>Installieren</b> beginnt das Entpacken.</li><br><br>' \
    'sClose' 'Schliessen' \
    'sCRC failed in %s' 'Pruefsumme falsch in \"%s\"'
  echo "DAMAGE-THIS-CONTENT" >src/c.txt
  # Stored, so that the test can find the file's bytes and spoil one.
  make_sfx setup.exe src -m0 --lang lang.txt
  local offset
  offset=$(grep -obUa 'DAMAGE-THIS' setup.exe | head -1 | cut -d: -f1)
  printf 'X' | dd of=setup.exe bs=1 seek="$offset" conv=notrunc status=none
  start_installer setup.exe
  local title="Selbstentpackendes Archiv"
  wait_window "$title"
  shot translated-start "$title"
  expect_eq "$(drv text "$title" 1)" Installieren "Install button"
  case "$(drv text "$title" 103)" in
    " Mit Installieren beginnt das Entpacken."*) ;;
    *) fail "default text not translated: $(drv text "$title" 103)" ;;
  esac
  expect_eq "$(drv text "$title" 2)" Cancel "untranslated Cancel"
  drv click "$title" 1
  wait_window Error
  drv click Error 1
  drv waittext "$title" 1 Schliessen 15000 || fail "Close not translated"
  # An escaped quote inside a translation stays.
  case "$(drv text "$title" 103)" in
    *'Pruefsumme falsch in "c.txt"'*) ;;
    *) fail "log line not translated: $(drv text "$title" 103)" ;;
  esac
  shot translated-log "$title"
  drv click "$title" 1
  finish_installer
  expect_eq "$EXIT_CODE" 3 "exit code"
}

# "RTL" for the "LTR" key mirrors every dialog: Install then stands to the
# right of Cancel.
case_right_to_left() {
  payload
  translation_block lang.txt '$LTRLTR' RTL
  make_sfx setup.exe src --lang lang.txt
  mkdir out && cd out || return
  echo old >a.txt
  start_installer ../setup.exe
  wait_window "$TITLE"
  shot rtl-start "$TITLE"
  local exstyle
  exstyle=$(drv exstyle "$TITLE" 0)
  [ $((0x$exstyle & 0x400000)) -ne 0 ] || fail "dialog not mirrored (exstyle $exstyle)"
  local install cancel
  install=$(rect 1 | cut -d' ' -f1)
  cancel=$(rect 2 | cut -d' ' -f1)
  [ "$install" -gt "$cancel" ] || fail "Install ($install) not right of Cancel ($cancel)"
  drv click "$TITLE" 1
  wait_window "Confirm file replace"
  shot rtl-replace-prompt "Confirm file replace"
  drv click "Confirm file replace" 108
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt hello
}

# A scale entry for the start dialog enlarges it and its controls.
case_scaled() {
  payload
  make_sfx plain.exe src
  translation_block lang.txt '$STARTDLG' '150*120'
  make_sfx setup.exe src --lang lang.txt
  local plain_dialog plain_install scaled_dialog scaled_install
  start_installer plain.exe
  wait_window "$TITLE"
  plain_dialog=$(rect 0)
  plain_install=$(rect 1)
  drv click "$TITLE" 2
  finish_installer
  start_installer setup.exe
  wait_window "$TITLE"
  shot scaled-start "$TITLE"
  scaled_dialog=$(rect 0)
  scaled_install=$(rect 1)
  drv click "$TITLE" 2
  finish_installer
  # Client sizes scale exactly; frames and rounding cost a few pixels.
  near() {  # actual expected what
    local d=$(($1 - $2))
    [ ${d#-} -le 6 ] || fail "$3: $1, expected about $2"
  }
  set -- $plain_dialog $scaled_dialog
  near "$7" $(($3 * 150 / 100)) "dialog width"
  near "$8" $(($4 * 120 / 100)) "dialog height"
  set -- $plain_install $scaled_install
  near "$7" $(($3 * 150 / 100)) "Install width"
  near "$8" $(($4 * 120 / 100)) "Install height"
}

run_case translated_texts case_translated_texts
run_case right_to_left case_right_to_left
run_case scaled case_scaled
