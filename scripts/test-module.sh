#!/bin/bash
# The module's end-to-end tests: installers built by quv, run by the win64
# module under Wine on a private X display and in a private Wine prefix,
# driven by tests/e2e/driver.cpp. Every dialog state a test reaches is saved
# under build/screenshots/.
#
#   scripts/test-module.sh [TEST_FILE...]     default: tests/e2e/test_*.sh
#
# MODULE_BUILD (default build/win64) holds quvsfx.exe and e2e/; NATIVE_BUILD
# (default build/native) holds quv. Both are built by scripts/test.sh first.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
MODULE_BUILD=$ROOT/${MODULE_BUILD:-build/win64}
NATIVE_BUILD=$ROOT/${NATIVE_BUILD:-build/native}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
# A test file that takes longer than this has hung on a dialog.
FILE_TIMEOUT=${FILE_TIMEOUT:-300}

for f in "$MODULE_BUILD/quvsfx.exe" "$MODULE_BUILD/e2e/sfxdriver.exe" "$MODULE_BUILD/e2e/riched20.dll" \
         "$NATIVE_BUILD/quv" "$WINE" /usr/bin/Xvfb /usr/bin/import; do
  if [ ! -e "$f" ]; then
    echo "test-module: $f is missing" >&2
    exit 1
  fi
done

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quv-e2e.XXXXXX")
XVFB_PID=""
cleanup() {
  WINEPREFIX=$SCRATCH/prefix "$WINESERVER" -k >/dev/null 2>&1
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
# Stopped from outside (the test command after a failure elsewhere): clean up too.
trap 'exit 1' INT TERM

# A display number nobody uses.
display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=$n
    break
  fi
done
[ -n "$display" ] || { echo "test-module: no free display" >&2; exit 1; }
# Large enough that an enlarged dialog, which grows from where it was
# centred, still fits on the screen for its screenshot.
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.05
done

mkdir -p "$SCRATCH/home"
export HOME=$SCRATCH/home WINEPREFIX=$SCRATCH/prefix WINEDEBUG=-all DISPLAY=:$display
# No menu entries for links; the browser control fails at once instead of
# waiting for an engine that is not there.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;ieframe=d"
echo "test-module: preparing a Wine prefix"
"$WINE" wineboot --init >/dev/null 2>&1
# Unmanaged windows close at once and can be captured by id.
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# One server for all tests: a program then starts in a fraction of a second.
"$WINESERVER" -p

export SHOTS=$ROOT/build/screenshots
rm -rf "$SHOTS"
mkdir -p "$SHOTS"
export QUV=$NATIVE_BUILD/quv MODULE=$MODULE_BUILD/quvsfx.exe DRIVER=$MODULE_BUILD/e2e/sfxdriver.exe
export FAKE_DLL=$MODULE_BUILD/e2e/riched20.dll WINE ROOT
export RESULTS=$SCRATCH/results
: >"$RESULTS"

files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/test_*.sh)
for file in "${files[@]}"; do
  name=$(basename "$file" .sh)
  echo "--- $name"
  export WORK=$SCRATCH/work/$name
  mkdir -p "$WORK"
  started=$SECONDS
  timeout --kill-after=10 "$FILE_TIMEOUT" bash -c 'source tests/e2e/lib.sh && source "$0"' "$ROOT/$file" \
    || { [ $? -eq 124 ] && echo "FAIL $name: timed out" && echo fail >>"$RESULTS"; }
  echo "--- $name: $((SECONDS - started)) s"
done

passed=$(grep -c '^pass$' "$RESULTS")
failed=$(grep -c '^fail$' "$RESULTS")
echo "screenshots: $SHOTS"
echo "module: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
