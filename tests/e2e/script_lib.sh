# Helpers of the script tests (test_script.sh, test_actions.sh,
# test_viewer.sh), sourced after lib.sh.

E2E=$(dirname "$DRIVER")

# lib.sh waits 15 s for a window; a first dialog in a busy machine (OLE
# starting its services, a prefix shared with other tests) can take longer.
wait_window() {  # title
  drv wait "$1" 60000 || fail "no window \"$1\""
}

RECORDER=$E2E/recorder.exe
LINKREADER=$E2E/linkreader.exe

# Unix and Windows names of the same file.
winpath() { "$WINE" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unixpath() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# The script from standard input, with the line ends of a Windows editor.
script() { sed 's/$/\r/' >comment.txt; }

payload() {
  mkdir -p src
  echo hello >src/a.txt
}

# Builds setup.exe from src/ with comment.txt as its script.
# Scripts here probe how the module takes odd lines, which quv a warns about
# (exit code 1); only a failure to make the installer counts.
make_script_sfx() {
  "$QUV" a -y -z comment.txt -sfx="$MODULE" "${1:-setup.exe}" src/ >/dev/null 2>&1
  [ $? -le 1 ] || fail "quv a failed for ${1:-setup.exe}"
}

# Runs an installer that the script makes silent; sets EXIT_CODE.
run_silent() {
  timeout 60 "$WINE" "$@"
  EXIT_CODE=$?
}

# The recorder writes one line per start into record.txt:
# name|command line|current folder|whether a.txt was there at its end.
use_recorder() {
  export QUV_RECORD
  QUV_RECORD=$(winpath "$PWD/record.txt")
  rm -f record.txt
}

# Waits until record.txt has N lines (setup programs that nothing waits for).
wait_records() {
  local tenths=0
  while [ "$(cat record.txt 2>/dev/null | wc -l)" -lt "$1" ] && [ $tenths -lt 150 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
}

record_field() {  # line field
  sed -n "${1}p" record.txt | cut -d'|' -f"$2"
}

# The record line whose command line ends with the text, or nothing.
record_ending() {
  local line
  while IFS= read -r line; do
    case "$(echo "$line" | cut -d'|' -f2)" in *"$1") echo "$line" ;; esac
  done <record.txt
}

# One "key=value" line of the link reader's output.
link_field() {  # output key
  echo "$1" | sed -n "s/^$2=//p"
}

expect_match() {  # actual pattern what
  # shellcheck disable=SC2254
  case "$1" in $2) ;; *) fail "$3: got [$1], expected [$2]" ;; esac
}

temp_folder() { unixpath "$("$WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')"; }
