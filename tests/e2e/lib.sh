# Helpers of the Wine tests, sourced by scripts/test-module.sh before each
# test file. The runner has set up the display, the Wine prefix and these:
#   QUV       the native quv program (builds installers)
#   MODULE    the win64 quvsfx.exe
#   DRIVER    the dialog driver (sfxdriver.exe)
#   FAKE_DLL  the planted stand-in riched20.dll
#   SHOTS     the screenshot folder
#   WORK      a scratch folder for this test file
WINE=${WINE:-/usr/lib/wine/wine64}
TITLE="Dorvex self-extracting archive"
TEST_FAILURES=0
TEST_NAME=""

# Every test case is a function; run_case runs it in a fresh folder and
# records the result.
run_case() {  # name function [arguments...]
  TEST_NAME=$1
  shift
  local before=$TEST_FAILURES started=$SECONDS
  rm -rf "$WORK/case" && mkdir -p "$WORK/case" && cd "$WORK/case" || return
  "$@"
  stop_installer
  if [ "$TEST_FAILURES" -eq "$before" ]; then
    echo "PASS $TEST_NAME ($((SECONDS - started)) s)"
    echo pass >>"$RESULTS"
  else
    echo "FAIL $TEST_NAME ($((SECONDS - started)) s)"
    echo fail >>"$RESULTS"
  fi
  cd "$WORK" || return
}

fail() {
  echo "  $TEST_NAME: $*" >&2
  TEST_FAILURES=$((TEST_FAILURES + 1))
}

expect_eq() {  # actual expected what
  [ "$1" = "$2" ] || fail "$3: got [$1], expected [$2]"
}

expect_file() {  # path content
  if [ ! -f "$1" ]; then
    fail "missing file $1"
  elif [ "$(cat "$1")" != "$2" ]; then
    fail "$1 holds [$(cat "$1")], expected [$2]"
  fi
}

# The driver; its Windows line ends are dropped.
drv() {
  "$WINE" "$DRIVER" "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# Builds an installer: make_sfx OUTPUT FOLDER [quv a switches...]
make_sfx() {
  local out=$1 folder=$2
  shift 2
  "$QUV" a -y "$@" -sfx="$MODULE" "$out" "$folder/" >/dev/null || fail "quv a failed for $out"
}

# Starts an installer in the background in the current folder.
start_installer() {
  "$WINE" "$@" &
  INSTALLER_PID=$!
}

# Waits for the installer (60 s at most) and sets EXIT_CODE.
finish_installer() {
  local tenths=0
  while kill -0 "$INSTALLER_PID" 2>/dev/null && [ $tenths -lt 600 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  if kill -0 "$INSTALLER_PID" 2>/dev/null; then
    fail "the installer did not end"
    stop_installer
    EXIT_CODE=timeout
    return
  fi
  wait "$INSTALLER_PID"
  EXIT_CODE=$?
  INSTALLER_PID=""
}

# Ends an installer that a failed test left waiting.
stop_installer() {
  if [ -n "${INSTALLER_PID:-}" ]; then
    kill "$INSTALLER_PID" 2>/dev/null
    wait "$INSTALLER_PID" 2>/dev/null
    INSTALLER_PID=""
  fi
}

# Waits until a window with the title is on the screen.
wait_window() {  # title
  drv wait "$1" 15000 && return
  fail "no window \"$1\"; the windows there are:"
  drv windows >&2
}

# Saves the dialog with the title as $SHOTS/NAME.png, once the X window has
# the size the dialog has (a dialog resized at its start may lag behind).
shot() {  # name title
  local id size tries=0
  id=$(drv xid "$2") || return
  if [ -z "$id" ] || [ "$id" = 0 ]; then
    fail "no X window for \"$2\""
    return
  fi
  size=$(drv rect "$2" 0 | cut -d' ' -f3,4)
  while [ $tries -lt 40 ]; do
    [ "$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')" = "$size" ] && break
    sleep 0.05
    tries=$((tries + 1))
  done
  import -window "$id" "$SHOTS/$1.png" || fail "screenshot $1"
}

# The key of a translation entry: "%08x" of the CRC-32 of the text given.
translation_key() {
  printf '%s' "$1" | gzip -c | tail -c8 | od -An -tx4 -N4 | tr -d ' \n'
}

# Writes a translation block: translation_block FILE [KEYTEXT TRANSLATION]...
# KEYTEXT is the tag, the prefix and the English text ("sClose" for the
# string "Close", "\$STARTDLGInstall" for the start dialog's button).
translation_block() {
  local file=$1
  shift
  printf '***messages***\n' >"$file"
  while [ $# -ge 2 ]; do
    printf '%s="%s"\n' "$(translation_key "$1")" "$2" >>"$file"
    shift 2
  done
}
