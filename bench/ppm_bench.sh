#!/bin/bash
# The PPM model in quv, measured as whole processes against the tools a user
# would compare it with, in one run:
#  1. ratio of `quv a -m5` (choosing LZ or PPM per file) per member, against
#     xz -9 and zstd -19, with the coder chosen;
#  2. PPM at one order and memory: `quv a --ppm` against `7zz a` of a 7z PPMd
#     archive (packing speed) and `quv t` against `7zz t` (decoding speed),
#     for text, source, xml and image.bmp, timed in interleaved rounds;
#  3. an installer (`quv a -m5 -s -sfx`, the win32 module) of text, source,
#     pe and xml against makensis's best (SetCompressor /SOLID lzma, File /r)
#     of the same files.
#
#   bench/ppm_bench.sh CORPUSDIR WORKDIR [ROUNDS]
#
# QUV (default build/native/quv) and MODULE (default build/win32/quvsfx.exe)
# may be set; ORDER and MB (default 8 and 128, those of -m5) set the PPM
# table; MEMBERS, PPM_MEMBERS and INSTALLER_MEMBERS choose the members of the
# three tables.
# Times are those of one whole process each (median of ROUNDS, default 5);
# MB = 10^6 bytes of original data. Run on a quiet machine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPUS=$(realpath "$1")
WORK=$(realpath -m "$2")
ROUNDS=${3:-5}
QUV=$(realpath "${QUV:-$ROOT/build/native/quv}")
MODULE=$(realpath -m "${MODULE:-$ROOT/build/win32/quvsfx.exe}")
ORDER=${ORDER:-8}
MB=${MB:-128}
# The members of each table; an empty list leaves the table out.
MEMBERS=${MEMBERS-text source pe elf xml dict image.bmp audio.wav mixed.tar}
PPM_MEMBERS=${PPM_MEMBERS-text source xml image.bmp}
INSTALLER_MEMBERS=${INSTALLER_MEMBERS-text source pe xml}
mkdir -p "$WORK"
cd "$WORK"

size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Seconds that a command takes, its output thrown away: processor time
# (user and system) by default, which other work on a shared machine
# disturbs much less than wall time; WALL=1 for wall time.
seconds() {
  /usr/bin/time -f "%e %U %S" -o "$WORK/time.txt" "$@" >/dev/null 2>&1
  awk -v wall="${WALL:-0}" '{ printf "%.3f", wall == 1 ? $1 : $2 + $3 }' "$WORK/time.txt"
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# MB/s of BYTES in the median of TIMES.
speed() { awk -v a="$1" -v t="$(echo "$2" | median)" 'BEGIN { printf "%.2f", a / 1e6 / t }'; }

echo "# PPM benchmark, $(date -u +%Y-%m-%d), load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$MEMBERS" ]; then
echo
echo "## Ratio of quv a -m5 (original / archive size), per member"
echo
echo "| member | MB | quv -m5 | coder | xz -9 | zstd -19 |"
echo "|---|---|---|---|---|---|"
total_in=0 total_quv=0 total_xz=0 total_zstd=0
for m in $MEMBERS; do
  in=$(size "$CORPUS/$m")
  rm -f "m5-$m.quv"
  "$QUV" a -q -m5 -y "m5-$m.quv" "$CORPUS/$m" >/dev/null
  quv=$(size "m5-$m.quv")
  coder=$("$QUV" l -f "m5-$m.quv" | grep -o '\[ppm o[0-9]* [0-9]* MB' | tr -d '[' || true)
  xz=$(xz -9 -T1 -c "$CORPUS/$m" | wc -c)
  zstd=$(zstd -19 --single-thread -q -c "$CORPUS/$m" | wc -c)
  total_in=$((total_in + in)) total_quv=$((total_quv + quv))
  total_xz=$((total_xz + xz)) total_zstd=$((total_zstd + zstd))
  echo "| $m | $(awk -v a="$in" 'BEGIN { printf "%.2f", a / 1e6 }') | $(ratio "$in" "$quv") | ${coder:-lz} |" \
       "$(ratio "$in" "$xz") | $(ratio "$in" "$zstd") |"
done
echo "| ALL | $(awk -v a="$total_in" 'BEGIN { printf "%.2f", a / 1e6 }') | $(ratio $total_in $total_quv) | |" \
     "$(ratio $total_in $total_xz) | $(ratio $total_in $total_zstd) |"
fi

if [ -n "$PPM_MEMBERS" ]; then
echo
echo "## PPM order $ORDER, $MB MB: quv against 7zz (median of $ROUNDS interleaved rounds, $([ "${WALL:-0}" = 1 ] && echo wall || echo processor) time)"
echo
for m in $PPM_MEMBERS; do
  rm -f "ppm-$m.quv" "ppm-$m.7z"
  "$QUV" a -q -m5 --ppm=$ORDER:$MB -y "ppm-$m.quv" "$CORPUS/$m" >/dev/null
  7zz a -t7z -m0=PPMd:o=$ORDER:mem=${MB}m -mf=off -mhc=off -mmt=1 "ppm-$m.7z" "$CORPUS/$m" >/dev/null
  "$QUV" t -q "ppm-$m.quv" >/dev/null
  7zz t "ppm-$m.7z" >/dev/null
done
echo "| member | MB | quv ratio | 7zz ratio | quv a MB/s | 7zz a MB/s | quv t MB/s | 7zz t MB/s | quv t / 7zz t |"
echo "|---|---|---|---|---|---|---|---|---|"
for m in $PPM_MEMBERS; do
  qa="" sa="" qt="" st=""
  for _ in $(seq "$ROUNDS"); do
    rm -f "round-$m.quv" "round-$m.7z"
    qa="$qa $(seconds "$QUV" a -q -m5 --ppm=$ORDER:$MB -y "round-$m.quv" "$CORPUS/$m")"
    sa="$sa $(seconds 7zz a -t7z -m0=PPMd:o=$ORDER:mem=${MB}m -mf=off -mhc=off -mmt=1 "round-$m.7z" "$CORPUS/$m")"
    qt="$qt $(seconds "$QUV" t -q "ppm-$m.quv")"
    st="$st $(seconds 7zz t "ppm-$m.7z")"
  done
  in=$(size "$CORPUS/$m")
  rm -f "round-$m.quv" "round-$m.7z"
  echo "| $m | $(awk -v a="$in" 'BEGIN { printf "%.2f", a / 1e6 }') | $(ratio "$in" "$(size "ppm-$m.quv")") |" \
       "$(ratio "$in" "$(size "ppm-$m.7z")") | $(speed "$in" "$qa") | $(speed "$in" "$sa") | $(speed "$in" "$qt") |" \
       "$(speed "$in" "$st") | $(awk -v q="$(speed "$in" "$qt")" -v s="$(speed "$in" "$st")" 'BEGIN { printf "%.2fx", q / s }') |"
done
fi

if [ -n "$INSTALLER_MEMBERS" ]; then
echo
echo "## Installer of $INSTALLER_MEMBERS"
echo
rm -rf installer && mkdir -p installer/files
for m in $INSTALLER_MEMBERS; do cp "$CORPUS/$m" installer/files/; done
"$QUV" a -q -m5 -s -y -sfx="$MODULE" installer/setup.exe installer/files/ >/dev/null
cat >installer/setup.nsi <<'NSI'
SetCompressor /SOLID lzma
OutFile "nsis-setup.exe"
InstallDir "$PROGRAMFILES\Bench"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File /r "files\*"
SectionEnd
NSI
if command -v makensis >/dev/null; then
  (cd installer && makensis -V1 setup.nsi >/dev/null)
  nsis="$(size installer/nsis-setup.exe)"
else
  nsis="6778570 (makensis missing: the figure measured before)"
fi
echo "| installer | bytes |"
echo "|---|---|"
echo "| quv a -m5 -s -sfx (win32 module, $(size "$MODULE") bytes) | $(size installer/setup.exe) |"
echo "| makensis, SetCompressor /SOLID lzma | $nsis |"
fi
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
