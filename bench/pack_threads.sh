#!/bin/bash
# pack_threads.sh QUV CORPUSDIR [ROUNDS] -- packing on one and two threads.
#
# Wall time of packing the corpus files, all in one go, with
#   quv a -m5 -mt1 and -mt2 (one non-solid archive of all members),
#   xz -9 -T2 and zstd -19 -T2 (each member in turn, as the tools do with a
#   list of files; the multi-threaded forms are given the same two threads),
# in interleaved rounds (median taken), so that drift on a shared machine hits
# all alike. Prints a Markdown table and the load average before and after.
set -euo pipefail
QUV=$(realpath "${1:?usage: pack_threads.sh QUV CORPUSDIR [ROUNDS]}")
CORPUS=$(realpath "${2:?usage: pack_threads.sh QUV CORPUSDIR [ROUNDS]}")
ROUNDS=${3:-3}
MEMBERS="text source pe elf xml dict image.bmp audio.wav mixed.tar"
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

files=()
for m in $MEMBERS; do files+=("$CORPUS/$m"); done
input=$(cat "${files[@]}" | wc -c)

# Each command packs every member and leaves what it wrote in $SCRATCH/out.
run() {
  case "$1" in
    quv-mt1) "$QUV" a -q -y -m5 -mt1 "$SCRATCH/out/all.quv" "${files[@]}" > /dev/null ;;
    quv-mt2) "$QUV" a -q -y -m5 -mt2 "$SCRATCH/out/all.quv" "${files[@]}" > /dev/null ;;
    xz-T2) for f in "${files[@]}"; do xz -9 -T2 -c "$f" > "$SCRATCH/out/$(basename "$f").xz"; done ;;
    zstd-T2) for f in "${files[@]}"; do zstd -q -19 -T2 -c "$f" > "$SCRATCH/out/$(basename "$f").zst"; done ;;
  esac
}
TOOLS="quv-mt1 quv-mt2 xz-T2 zstd-T2"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
declare -A times sizes
for ((r = 1; r <= ROUNDS; r++)); do
  for t in $TOOLS; do
    rm -rf "$SCRATCH/out" && mkdir "$SCRATCH/out"
    start=$(date +%s.%N)
    run "$t"
    end=$(date +%s.%N)
    times[$t]+="$(echo "$end - $start" | bc) "
    sizes[$t]=$(cat "$SCRATCH"/out/* | wc -c)
    echo "round $r $t: $(echo "$end - $start" | bc) s" >&2
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
mt1=$(echo "${times[quv-mt1]}" | median)
echo "| packer | wall s (median of $ROUNDS) | MB/s | speed vs quv -m5 -mt1 | ratio |"
echo "|---|---|---|---|---|"
for t in $TOOLS; do
  s=$(echo "${times[$t]}" | median)
  case $t in
    quv-mt1) name="quv a -m5 -mt1" ;;
    quv-mt2) name="quv a -m5 -mt2" ;;
    xz-T2) name="xz -9 -T2" ;;
    zstd-T2) name="zstd -19 -T2" ;;
  esac
  printf '| %s | %.1f | %.2f | %.2fx | %.3f |\n' "$name" "$s" "$(echo "$input / 1000000 / $s" | bc -l)" \
    "$(echo "$mt1 / $s" | bc -l)" "$(echo "$input / ${sizes[$t]}" | bc -l)"
done
