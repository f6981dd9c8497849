# The start dialog driven like a user: Install, Cancel, another destination,
# one that cannot be made, and every answer of the replace and rename prompts.

payload() {
  mkdir -p src/sub
  echo hello >src/a.txt
  echo world >src/sub/b.txt
}

case_install() {
  payload
  make_sfx setup.exe src
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  shot start-dialog "$TITLE"
  local text
  text=$(drv text "$TITLE" 103)
  case "$text" in
    " Press Install button to start extraction."*"created automatically before extraction.") ;;
    *) fail "default text: $text" ;;
  esac
  case "$text" in *"<"*) fail "tags left in the default text" ;; esac
  # The destination starts as the current folder (Wine's drive Z: is /).
  expect_eq "$(drv text "$TITLE" 101)" "Z:$(pwd | tr / '\\')" "destination"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt hello
  expect_file sub/b.txt world
}

case_cancel_before_install() {
  payload
  make_sfx setup.exe src
  start_installer setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
  [ -e a.txt ] && fail "extracted after Cancel"
}

# A destination that does not exist yet is created, with its parents.
case_new_destination() {
  payload
  make_sfx setup.exe src
  start_installer setup.exe
  wait_window "$TITLE"
  drv settext "$TITLE" 101 'new\deeper'
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file new/deeper/a.txt hello
}

case_destination_not_accessible() {
  payload
  make_sfx setup.exe src
  echo "not a folder" >blocker
  start_installer setup.exe
  wait_window "$TITLE"
  drv settext "$TITLE" 101 'blocker\inside'
  drv click "$TITLE" 1
  wait_window Error
  shot destination-not-accessible Error
  drv click Error 1
  finish_installer
  expect_eq "$EXIT_CODE" 1 "exit code"
}

# The replace prompt, answered by the buttons given in turn; then the files.
#   replace_case BUTTONS... -- EXPECTED a.txt EXPECTED b.txt EXPECTED code
replace_case() {
  payload
  make_sfx setup.exe src
  mkdir out && cd out || return
  mkdir sub
  echo old-a >a.txt
  echo old-b >sub/b.txt
  start_installer ../setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
  local prompt="Confirm file replace" file=a.txt
  while [ "$1" != -- ]; do
    drv waittext "$prompt" 101 "$file" 15000 || fail "no replace prompt for $file"
    case "$1" in
      rename:*)
        drv click "$prompt" 110
        wait_window Rename
        [ -n "${SHOT_RENAME:-}" ] && shot "$SHOT_RENAME" Rename && SHOT_RENAME=""
        expect_eq "$(drv text Rename 101)" "$(drv text Rename 102)" "rename fields start equal"
        if [ "${1#rename:}" = cancel ]; then
          drv click Rename 2
        else
          drv settext Rename 102 "${1#rename:}"
          drv click Rename 1
          file=b.txt
        fi
        ;;
      *)
        [ -n "${SHOT_REPLACE:-}" ] && shot "$SHOT_REPLACE" "$prompt" && SHOT_REPLACE=""
        drv click "$prompt" "$1"
        file=b.txt
        ;;
    esac
    shift
    # The next prompt, if any, is for the next file.
    drv gone "$prompt" 200 >/dev/null 2>&1
  done
  shift
  if [ "$4" = 255 ]; then
    wait_window "$TITLE"
    drv waittext "$TITLE" 1 Close 15000 || fail "no Close button"
    drv click "$TITLE" 1
  fi
  finish_installer
  expect_file a.txt "$1"
  expect_file sub/b.txt "$2"
  [ -n "$3" ] && expect_file "$3" hello
  expect_eq "$EXIT_CODE" "$4" "exit code"
}

#                                   buttons                   a.txt  b.txt  renamed      code
SHOT_REPLACE=replace-prompt run_case replace_yes_no replace_case 108 109 -- hello old-b "" 0
run_case replace_yes_to_all replace_case 111 -- hello world "" 0
run_case replace_no_to_all replace_case 112 -- old-a old-b "" 0
SHOT_RENAME=rename-prompt run_case replace_rename replace_case rename:renamed.txt rename:cancel 108 -- old-a world renamed.txt 0
run_case replace_cancel replace_case 113 -- old-a old-b "" 255

# An archive comment is read as the script. Its commands do not act yet, so
# a comment of prose changes nothing: the default text, no licence dialog.
case_with_comment() {
  payload
  printf 'An installer with a comment.\r\nIt has no commands.\r\n' >comment.txt
  # Without an Overwrite command the script draws a warning.
  "$QUV" a -y -z comment.txt -sfx="$MODULE" setup.exe src/ >/dev/null 2>&1
  expect_eq $? 1 "quv a exit code"
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "$TITLE"
  case "$(drv text "$TITLE" 103)" in " Press Install button"*) ;; *) fail "default text not shown" ;; esac
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt hello
}

# Browse opens the folder browser over the dialog; cancelling it leaves the
# destination alone.
case_browse_cancelled() {
  payload
  make_sfx setup.exe src
  start_installer setup.exe
  wait_window "$TITLE"
  local before
  before=$(drv text "$TITLE" 101)
  drv click "$TITLE" 102
  wait_window "Browse for Folder"
  # 14146 is the text line of the browser as Wine builds it.
  expect_eq "$(drv text "Browse for Folder" 14146)" "Select destination folder" "browser title text"
  shot browse-for-folder "Browse for Folder"
  drv click "Browse for Folder" 2
  drv gone "Browse for Folder" 5000 || fail "browser still open"
  expect_eq "$(drv text "$TITLE" 101)" "$before" "destination after a cancelled browse"
  drv click "$TITLE" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
}

run_case install case_install
run_case browse_cancelled case_browse_cancelled
run_case with_comment case_with_comment
run_case cancel_before_install case_cancel_before_install
run_case new_destination case_new_destination
run_case destination_not_accessible case_destination_not_accessible
