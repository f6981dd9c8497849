#!/bin/bash
# The main job, end to end on a fresh machine: bootstrap, build, pack
# examples/demo into an archive, extract it again and show what came out;
# then build the module, make an installer of examples/demo with the script
# examples/demo-script.txt (a licence, a text, a default folder under the
# program files and a desktop link) and run it silently under Wine, showing
# the tree it installed and the link it made.
#
# QUV and MODULE name builds to use instead of building build/native/quv and
# build/win64/quvsfx.exe.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QUV:-}" ] || [ -z "${MODULE:-}" ]; then
  scripts/bootstrap.sh
fi
if [ -z "${QUV:-}" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$(nproc)" --target quv >/dev/null
fi
QUV=${QUV:-build/native/quv}

WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  if [ -d "$WORK/prefix" ]; then WINEPREFIX=$WORK/prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "== packing examples/demo into demo.quv"
$QUV a -q "$WORK/demo.quv" examples/demo
$QUV l "$WORK/demo.quv"

echo
echo "== testing and extracting demo.quv"
$QUV t -q "$WORK/demo.quv"
$QUV x "$WORK/demo.quv" -o "$WORK/out"
echo
echo "== extracted tree"
(cd "$WORK/out" && find . -print | sort)
diff -r examples/demo "$WORK/out/demo" && echo "identical to examples/demo"

echo
echo "== the installer: module, then the archive of examples/demo with its script"
if [ -z "${MODULE:-}" ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j "$(nproc)" --target quvsfx >/dev/null
fi
MODULE=${MODULE:-build/win64/quvsfx.exe}
$QUV a -q -sfx="$MODULE" -z examples/demo-script.txt "$WORK/demo-setup.exe" examples/demo/
ls -l "$WORK/demo-setup.exe"
echo "-- its script (the archive comment):"
sed 's/^/   /' examples/demo-script.txt

echo
echo "== running demo-setup.exe /s under Wine (silent: no licence, no text, the script's folder)"
# Even a silent run has a (hidden) dialog, which needs a display; the Wine
# prefix is a private one, made here.
display=""
for n in $(seq 161 230); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
mkdir -p "$WORK/home" "$WORK/installed"
export HOME=$WORK/home WINEPREFIX=$WORK/prefix WINEDEBUG=-all DISPLAY=:$display
export WINEDLLOVERRIDES="winemenubuilder.exe=d;ieframe=d"
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
code=0
(cd "$WORK/installed" && /usr/lib/wine/wine64 ../demo-setup.exe /s) || code=$?
echo "exit code $code"
installed="$WINEPREFIX/drive_c/Program Files/QUV Demo"
echo
echo "== installed tree in C:\\Program Files\\QUV Demo"
(cd "$installed" && find . -print | sort)
diff -r examples/demo "$installed" && echo "identical to examples/demo"
echo
echo "== the link on the desktop (Wine keeps the desktop in \$HOME, shown as ~)"
find "$HOME" "$WINEPREFIX/drive_c/users" -name 'QUV demo readme.lnk' 2>/dev/null | sed "s|^$HOME|~|; s|^$WORK/||"
exit "$code"
