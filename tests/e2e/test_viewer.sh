# The texts of the script as the comment viewer shows them. The browser
# control is switched off here (under Wine it yields no document), so the
# plain-text form is what appears; one case lets the control start and time
# out. Also the licence answers and the demo installer of the README.

# shellcheck source=tests/e2e/script_lib.sh
source "$ROOT/tests/e2e/script_lib.sh"

case_license_accepted() {
  payload
  script <<'EOF'
License=Demo licence
{
Terms of use of the demo.
This line continues the paragraph.

A second paragraph after an empty line.
    Runs   of spaces shrink.
}
EOF
  make_script_sfx
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window "Demo licence"
  expect_eq "$(drv text "Demo licence" 101)" "Terms of use of the demo. This line continues the paragraph.
A second paragraph after an empty line. Runs of spaces shrink. " "licence text"
  shot viewer-license "Demo licence"
  drv click "Demo licence" 1
  wait_window "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt hello
}

case_license_declined() {
  payload
  printf 'License\r\n{\r\nNo.\r\n}\r\n' >comment.txt
  make_script_sfx
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window License
  expect_eq "$(drv text License 101)" "No. " "licence text"
  drv click License 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
  [ -e a.txt ] && fail "extracted after Decline"
}

# An empty block still shows the licence and waits for an answer.
case_license_empty() {
  payload
  printf 'License=Empty\r\n{\r\n}\r\n' >comment.txt
  make_script_sfx
  mkdir out && cd out || return
  start_installer ../setup.exe
  wait_window Empty
  expect_eq "$(drv text Empty 101)" "" "licence text"
  drv click Empty 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
}

case_title_and_text() {
  payload
  script <<'EOF'
Title=Demo Setup
Text=First line of the text.
Text
{
A block line
  indented   with spaces
}
EOF
  make_script_sfx
  start_installer setup.exe
  wait_window "Demo Setup"
  expect_eq "$(drv text "Demo Setup" 103)" "First line of the text.
A block line indented with spaces " "shown text"
  shot viewer-plain-text "Demo Setup"
  drv click "Demo Setup" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
}

case_html_text() {
  payload
  script <<'EOF'
Title=HTML text
Text=<p><b>Welcome</b></p><p>This installs <i>the demo</i>,
Text=its files and a link.</p><style>p{color:red}</style>Line one<br>Line two
EOF
  make_script_sfx
  start_installer setup.exe
  wait_window "HTML text"
  expect_eq "$(drv text "HTML text" 103)" "Welcome

This installs the demo,
its files and a link.

Line one
Line two" "shown text"
  shot viewer-html-text "HTML text"
  drv click "HTML text" 2
  finish_installer
}

# Text without "=" as the last line: an empty text, which still replaces
# the default text.
case_empty_text() {
  payload
  printf 'Title=Empty text\r\nText' >comment.txt
  make_script_sfx
  start_installer setup.exe
  wait_window "Empty text"
  expect_eq "$(drv text "Empty text" 103)" "" "shown text"
  drv click "Empty text" 2
  finish_installer
}

# With the browser control available but no engine behind it, no document
# comes within the wait, and the text falls back to plain text. (The first
# start of the control in a prefix takes a while of its own.)
case_browser_without_document() {
  payload
  printf 'Title=Browser fallback\r\nText=<p>Shown after the wait.</p>\r\n' >comment.txt
  make_script_sfx
  WINEDLLOVERRIDES="winemenubuilder.exe=d" start_installer setup.exe
  drv wait "Browser fallback" 90000 || fail "no dialog"
  expect_eq "$(drv text "Browser fallback" 103)" "Shown after the wait." "shown text"
  drv click "Browser fallback" 2
  finish_installer
  expect_eq "$EXIT_CODE" 255 "exit code"
}

# The demo installer of the README, as a user meets it: the licence, the
# text and the default folder, then the installed files and the desktop link.
case_demo_installer() {
  "$QUV" a -y -sfx="$MODULE" -z "$ROOT/examples/demo-script.txt" demo-setup.exe "$ROOT/examples/demo/" >/dev/null ||
    fail "quv a failed"
  start_installer demo-setup.exe
  wait_window "QUV demo licence"
  shot demo-license "QUV demo licence"
  drv click "QUV demo licence" 1
  wait_window "QUV demo setup"
  expect_eq "$(drv text "QUV demo setup" 101)" 'C:\Program Files\QUV Demo' "destination"
  expect_match "$(drv text "QUV demo setup" 103)" "QUV demo*This installs a few text files*" "text"
  shot demo-start "QUV demo setup"
  drv click "QUV demo setup" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  local installed=$WINEPREFIX/drive_c/Program\ Files/QUV\ Demo
  diff -r "$ROOT/examples/demo" "$installed" >/dev/null || fail "installed tree differs from examples/demo"
  local desktop info
  desktop=$("$WINE" "$LINKREADER" folder 16 | tr -d '\r')
  info=$("$WINE" "$LINKREADER" link "$desktop\\QUV demo readme.lnk" | tr -d '\r')
  expect_eq "$(link_field "$info" target)" 'C:\Program Files\QUV Demo\readme.txt' "link target"
  expect_eq "$(link_field "$info" folder)" 'C:\Program Files\QUV Demo' "link folder"
  rm -rf "$installed" "$(unixpath "$desktop\\QUV demo readme.lnk")"
}

run_case license_accepted case_license_accepted
run_case license_declined case_license_declined
run_case license_empty case_license_empty
run_case title_and_text case_title_and_text
run_case html_text case_html_text
run_case empty_text case_empty_text
run_case demo_installer case_demo_installer
run_case browser_without_document case_browser_without_document
