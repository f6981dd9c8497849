# The script's actions on the system: setup programs before extraction and
# after the dialog (with the installer's own command-line tail), the
# temporary folder and its removal, deletion in the destination and the
# shell links of the Shortcut command.

# shellcheck source=tests/e2e/script_lib.sh
source "$ROOT/tests/e2e/script_lib.sh"

# --- temporary folder and setup programs ------------------------------------

# The temporary folders of the module's naming in the temporary folder.
temp_folders() { find "$(temp_folder)" -maxdepth 1 -name 'QuvSFX*' -printf '%f\n' | sort; }

case_temp_mode() {
  payload
  cp "$RECORDER" src/setup.exe
  script <<'EOF'
TempMode
Setup=setup.exe /S
EOF
  make_script_sfx installer.exe
  use_recorder
  local temp folder
  temp=$(temp_folder)
  # Folders of the old, numbered naming stay what they are: the run makes its
  # own under a name nobody could make first.
  mkdir -p "$temp/QuvSFX0" "$temp/QuvSFX1"
  echo keep >"$temp/QuvSFX0/keep.txt"
  start_installer installer.exe
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  wait_records 1
  expect_match "$(record_field 1 2)" '*setup.exe*/S' "setup command line"
  folder=$(record_field 1 3)
  expect_match "${folder##*\\}" 'QuvSFX[0-9]*' "setup folder"
  case "${folder##*\\}" in QuvSFX0 | QuvSFX1 | *[!0-9A-Za-z]*) fail "setup ran in $folder" ;; esac
  # TempMode waits for the setup program, so its files were still there.
  expect_eq "$(record_field 1 4)" a.txt "files while setup ran"
  expect_eq "$(temp_folders | tr '\n' ' ')" "QuvSFX0 QuvSFX1 " "temporary folders after the run"
  expect_file "$temp/QuvSFX0/keep.txt" keep
  rm -rf "$temp/QuvSFX0" "$temp/QuvSFX1"
}

# No temporary folder can be made (a file stands where the temporary folder
# should be): the run ends with an error and the exit code of a folder that
# cannot be created. It extracts nowhere else and removes nothing, not even
# the folder it was started from, which is named like a temporary folder.
case_temp_folder_not_made() {
  payload
  printf 'TempMode\r\n' >comment.txt
  make_script_sfx
  echo "in the way" >"$WINEPREFIX/drive_c/blocked"
  local before
  before=$("$WINE" cmd /c echo %TMP% 2>/dev/null | tr -d '\r')
  local saved=$PWD/environment.reg
  "$WINE" reg export 'HKCU\Environment' "$saved" /y >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Environment' /v TMP /d 'C:\blocked\sub' /f >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Environment' /v TEMP /d 'C:\blocked\sub' /f >/dev/null 2>&1
  mkdir QuvSFX7 && cd QuvSFX7 || return
  echo mine >mine.txt
  start_installer ../setup.exe
  wait_window Error
  expect_match "$(drv text Error 65535)" 'Cannot create folder C:\\blocked\\sub\\QuvSFX[0-9]*' "message"
  shot tempmode-no-folder Error
  drv click Error 1
  finish_installer
  "$WINE" reg import "$saved" >/dev/null 2>&1
  rm -f "$WINEPREFIX/drive_c/blocked"
  expect_eq "$EXIT_CODE" 9 "exit code"
  expect_eq "$(ls)" mine.txt "files in the start folder"
  expect_file mine.txt mine
  expect_eq "$("$WINE" cmd /c echo %TMP% 2>/dev/null | tr -d '\r')" "$before" "TMP restored"
}

case_temp_mode_question() {
  payload
  local answer title
  for answer in yes no; do
    if [ $answer = yes ]; then
      title="Demo question"
      printf 'TempMode=Install the demo now?\\nIt goes to a temporary folder.@Demo question\r\n' >comment.txt
    else
      title="Comma title"
      printf 'TempMode=Proceed?,Comma title\r\n' >comment.txt
    fi
    make_script_sfx
    start_installer setup.exe
    wait_window "$title"
    # The folder is made before the question is asked, open to the user only:
    # Wine keeps its access list as the mode bits, and others get none.
    expect_match "$(temp_folders)" 'QuvSFX[0-9]*' "temporary folder while asking"
    expect_match "$(stat -c %a "$(temp_folder)"/QuvSFX*)" '[0-7][0-7]0' "mode of the temporary folder"
    if [ $answer = yes ]; then
      expect_eq "$(drv text "$title" 65535)" "Install the demo now?
It goes to a temporary folder." "question"
      shot tempmode-question "$title"
      drv click "$title" 6
    else
      expect_eq "$(drv text "$title" 65535)" "Proceed?" "question"
      drv click "$title" 7
    fi
    finish_installer
    if [ $answer = yes ]; then
      expect_eq "$EXIT_CODE" 0 "exit code after Yes"
    else
      expect_eq "$EXIT_CODE" 255 "exit code after No"
    fi
    expect_eq "$(temp_folders)" "" "temporary folders left behind after $answer"
  done
  # The silent switch skips the question.
  run_silent setup.exe /s
  expect_eq "$EXIT_CODE" 0 "exit code with /s"
  expect_eq "$(temp_folders)" "" "temporary folders left behind after /s"
}

# A silent run (-s): programs named without ".exe", a planted program that is
# never taken for a missing one, and Setups that cannot start, which fail the
# run (exit code 2) without a box that would hold up whoever started it.
case_setup_programs() {
  payload
  cp "$RECORDER" src/setup.exe
  cp "$RECORDER" "src/my setup.exe"
  script <<'EOF'
Presetup=pre.exe /P
Presetup=pre /Q
Presetup=tools\prep /R
Presetup=missing.exe /M
Setup=setup.exe /S
Setup=setup.exe/T
Setup=my setup.exe /W
Setup=C:\Program Files\Quv Missing\x.exe /X
Setup=missing.exe /Y
EOF
  make_script_sfx installer.exe
  mkdir -p out/tools && cd out || return
  # A Presetup runs before extraction: its program is there already.
  cp "$RECORDER" pre.exe
  cp "$RECORDER" tools/prep.exe
  # Planted where the shell would look for the first word of "my setup.exe".
  cp "$RECORDER" my.exe
  # And where it would look for the first word of a missing program's path.
  cp "$RECORDER" "$WINEPREFIX/drive_c/Program.exe"
  use_recorder
  run_silent ../installer.exe -s
  rm -f "$WINEPREFIX/drive_c/Program.exe"
  expect_eq "$EXIT_CODE" 2 "exit code"
  wait_records 6
  expect_eq "$(wc -l <record.txt)" 6 "programs started"
  # Presetups run one after the other, each waited for, before extraction.
  expect_match "$(record_field 1 2)" '*pre.exe*/P -s' "first presetup"
  expect_match "$(record_field 2 2)" '*pre.exe*/Q -s' "presetup without .exe"
  expect_match "$(record_field 3 2)" '*\\tools\\prep.exe*/R -s' "presetup path without .exe"
  expect_eq "$(record_field 1 4)|$(record_field 2 4)|$(record_field 3 4)" "-|-|-" "files while the presetups ran"
  # The two setups are not waited for: either may write first.
  local setup
  setup=$(record_ending "/S -s")
  expect_match "$setup" 'setup.exe|*' "setup"
  expect_eq "$(echo "$setup" | cut -d'|' -f3)" "$(winpath "$PWD")" "setup folder"
  expect_match "$(record_ending "/T -s")" 'setup.exe|*' "setup with a slash"
  expect_match "$(record_ending "/W -s")" 'my setup.exe|*' "setup named with a space, unquoted"
  expect_eq "$(record_ending "/X -s")" "" "a program started for a missing one"
}

# An interactive run: a Presetup that is there and cannot start is an error
# line that names it (after the shell's own box); one that is nowhere is
# skipped without a word. The extraction still runs, the Setup does not.
# A Shortcut whose folder climbs out of the desktop makes no link and says
# so in the log; one that climbs back inside is made.
case_presetup_cannot_start() {
  payload
  cp "$RECORDER" src/setup.exe
  script <<'EOF'
Presetup=C:\Program Files\Quv Missing\pre.exe /P
Presetup=bad.exe /B
Shortcut=D,a.txt,..\..\Escaped,,Escaped
Shortcut=D,a.txt,Kept\..\Inside,,Inside
Setup=setup.exe /S
EOF
  make_script_sfx installer.exe
  mkdir out && cd out || return
  echo "not a program" >bad.exe
  use_recorder
  local desktop escaped
  desktop=$("$WINE" "$LINKREADER" folder 16 | tr -d '\r')
  escaped=$(unixpath "$desktop\\..\\..\\Escaped")
  start_installer ../installer.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
  # The shell's box, and then the run's own closing message.
  wait_window Error
  drv click Error 1
  drv waittext Error 65535 "Errors encountered" 30000 || fail "no closing message"
  drv click Error 1
  drv waittext "$TITLE" 1 Close 15000 || fail "no Close button"
  local log
  log=$(drv text "$TITLE" 103)
  case "$log" in *"Cannot open $(winpath "$PWD")\bad.exe"*) ;; *) fail "log lacks the Presetup: $log" ;; esac
  case "$log" in *"No link made: the folder ..\..\Escaped leads out of $desktop"*) ;; *) fail "log lacks the link: $log" ;; esac
  case "$log" in *pre.exe*) fail "the missing Presetup is reported: $log" ;; esac
  shot presetup-cannot-start-log "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 2 "exit code"
  expect_file a.txt hello
  [ -e record.txt ] && fail "a program was started: $(cat record.txt)"
  desktop=$(unixpath "$desktop")
  [ -e "$desktop/Inside/Inside.lnk" ] || fail "no link in Inside: $(ls -R "$desktop")"
  [ -e "$escaped" ] && fail "a link folder made outside the desktop: $escaped"
  rm -rf "$desktop/Inside" "$desktop/Kept" "$escaped"
}

# After the dialog of an interactive run, a Setup that cannot start is named
# in a box of the run's own (after the shell's) and fails the run; the next
# Setup still runs.
case_setup_cannot_start() {
  payload
  cp "$RECORDER" src/setup.exe
  script <<'EOF'
Setup=missing.exe /M
Setup=setup.exe /S
EOF
  make_script_sfx installer.exe
  mkdir out && cd out || return
  use_recorder
  start_installer ../installer.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
  wait_window Error
  drv click Error 1
  drv waittext Error 65535 "Cannot open" 15000 || fail "no message of the run"
  expect_eq "$(drv text Error 65535)" "Cannot open missing.exe" "message"
  shot setup-cannot-start Error
  drv click Error 1
  finish_installer
  expect_eq "$EXIT_CODE" 2 "exit code"
  wait_records 1
  expect_match "$(record_field 1 2)" '*setup.exe*/S' "setup after the missing one"
}

# --- deletion and shortcuts -------------------------------------------------

case_delete() {
  payload
  script <<'EOF'
Silent=1
Delete=*.tmp
Delete=oldfolder
Delete=..\*.tmp
Delete=.. \*.tmp
EOF
  make_script_sfx
  echo outside >outside.tmp
  mkdir -p out/oldfolder/inner && cd out || return
  echo 1 >old1.tmp
  echo 2 >old2.tmp
  echo 3 >old3.tmp
  chmod -w old3.tmp
  echo keep >keep.txt
  echo x >oldfolder/inner/x.txt
  run_silent ../setup.exe
  expect_eq "$EXIT_CODE" 0 "exit code"
  [ -e old1.tmp ] || [ -e old2.tmp ] || [ -e old3.tmp ] && fail "*.tmp not deleted"
  [ -e oldfolder ] && fail "oldfolder not deleted"
  expect_file keep.txt keep
  expect_file a.txt hello
  expect_file ../outside.tmp outside
}

# A wildcard Delete in a folder that the user typed (not the script's Path)
# waits for the user's yes; a plain name, a mask that matches nothing and the
# script's own Path are not asked about. Silent runs are not asked either
# (case_delete).
case_delete_asks() {
  payload
  mkdir own
  script <<EOF
Path=$(winpath "$PWD/own")
Delete=*.none
Delete=*.tmp
Delete=plain.txt
EOF
  make_script_sfx
  local answer typed
  for answer in no yes; do
    mkdir "typed-$answer"
    echo old >"typed-$answer/old.tmp"
    echo plain >"typed-$answer/plain.txt"
    typed=$(winpath "$PWD/typed-$answer")
    start_installer setup.exe
    wait_window "$TITLE"
    drv settext "$TITLE" 101 "$typed"
    drv click "$TITLE" 1
    # The question box has the dialog's title and lies above it.
    drv waittext "$TITLE" 65535 "*.tmp" 30000 || fail "no question before deleting *.tmp"
    expect_eq "$(drv text "$TITLE" 65535)" "Delete the files matching *.tmp
in $typed ?" "question"
    if [ $answer = no ]; then
      shot delete-question "$TITLE"
      drv click "$TITLE" 7
    else
      drv click "$TITLE" 6
    fi
    finish_installer
    expect_eq "$EXIT_CODE" 0 "exit code after $answer"
    expect_file "typed-$answer/a.txt" hello
    [ -e "typed-$answer/plain.txt" ] && fail "a plain name is deleted unasked ($answer)"
    if [ $answer = no ]; then
      expect_file typed-no/old.tmp old
    else
      [ -e typed-yes/old.tmp ] && fail "*.tmp not deleted after yes"
    fi
  done
  # In the script's own Path nothing is asked.
  echo old >own/old.tmp
  start_installer setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code in the script's Path"
  expect_file own/a.txt hello
  [ -e own/old.tmp ] && fail "*.tmp not deleted in the script's Path"
}

# At a drive root a Delete with wildcards removes no folder.
case_delete_at_root() {
  payload
  script <<'EOF'
Silent=1
Path=Q:\
Delete=named
Delete=*.*
EOF
  make_script_sfx
  mkdir -p qroot/named qroot/folder
  echo inner >qroot/folder/inner.txt
  echo file >qroot/file.tmp
  ln -sfn "$PWD/qroot" "$WINEPREFIX/dosdevices/q:"
  run_silent setup.exe
  rm -f "$WINEPREFIX/dosdevices/q:"
  expect_eq "$EXIT_CODE" 0 "exit code"
  [ -e qroot/named ] && fail "a folder named without wildcards stays"
  expect_file qroot/folder/inner.txt inner
  expect_file qroot/a.txt hello
}

case_shortcuts() {
  payload
  mkdir -p src/sub
  cp "$RECORDER" src/app.exe
  cp "$RECORDER" src/sub/tool.exe
  script <<'EOF'
Silent=1
Shortcut=D,app.exe,,Demo description,My App
Shortcut=P,app.exe -x --y,Script Tools
Shortcut=S,""sub\tool.exe"" /z,,,Tool link,sub\tool.exe
EOF
  make_script_sfx
  mkdir out && cd out || return
  run_silent ../setup.exe
  expect_eq "$EXIT_CODE" 0 "exit code"
  local here desktop programs startmenu info
  here=$(winpath "$PWD")
  desktop=$("$WINE" "$LINKREADER" folder 16 | tr -d '\r')
  programs=$("$WINE" "$LINKREADER" folder 2 | tr -d '\r')
  startmenu=$("$WINE" "$LINKREADER" folder 11 | tr -d '\r')

  info=$("$WINE" "$LINKREADER" link "$desktop\\My App.lnk" | tr -d '\r')
  expect_eq "$(link_field "$info" target)" "$here\\app.exe" "desktop link target"
  expect_eq "$(link_field "$info" arguments)" "" "desktop link arguments"
  expect_eq "$(link_field "$info" folder)" "$here" "desktop link folder"
  expect_eq "$(link_field "$info" description)" "Demo description" "desktop link description"

  info=$("$WINE" "$LINKREADER" link "$programs\\Script Tools\\app.exe.lnk" | tr -d '\r')
  expect_eq "$(link_field "$info" target)" "$here\\app.exe" "programs link target"
  expect_eq "$(link_field "$info" arguments)" "-x --y" "programs link arguments"
  expect_eq "$(link_field "$info" folder)" "$here" "programs link folder"

  info=$("$WINE" "$LINKREADER" link "$startmenu\\Tool link.lnk" | tr -d '\r')
  expect_eq "$(link_field "$info" target)" "$here\\sub\\tool.exe" "start menu link target"
  expect_eq "$(link_field "$info" arguments)" " /z" "start menu link arguments"
  expect_eq "$(link_field "$info" folder)" "$here\\sub" "start menu link folder"
  expect_eq "$(link_field "$info" icon)" "sub\\tool.exe,0" "start menu link icon"
  rm -f "$(unixpath "$desktop\\My App.lnk")"
  rm -rf "$(unixpath "$programs\\Script Tools")" "$(unixpath "$startmenu\\Tool link.lnk")"
}

run_case temp_mode case_temp_mode
run_case temp_folder_not_made case_temp_folder_not_made
run_case temp_mode_question case_temp_mode_question
run_case setup_programs case_setup_programs
run_case presetup_cannot_start case_presetup_cannot_start
run_case setup_cannot_start case_setup_cannot_start
run_case delete case_delete
run_case delete_asks case_delete_asks
run_case delete_at_root case_delete_at_root
run_case shortcuts case_shortcuts
