#!/bin/bash
# Filters chosen by quv a, shown by quv l -f, undone exactly by quv x.
source "$(dirname "$0")/common.bash"
set -e

mkdir src
cp "$QUV" src/program
python3 - <<'PY'
import math, struct
samples = b"".join(struct.pack("<hh", int(8000 * math.sin(i / 20)), int(6000 * math.sin(i / 31)))
                   for i in range(60000))
with open("src/sound.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt "
            + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16)
            + b"data" + struct.pack("<I", len(samples)) + samples)
PY

for solid in "" "-s"; do
  rm -rf out a.quv b.quv
  "$QUV" a -q $solid a.quv src > /dev/null
  "$QUV" l -f a.quv > list.log
  grep -q 'program  \[filters: x86' list.log || fail "x86 filter not shown ($solid): $(cat list.log)"
  grep -q 'sound.wav  \[filters: audio\]' list.log || fail "audio filter not shown ($solid)"
  "$QUV" x -q a.quv -o out
  cmp src/program out/src/program || fail "program differs ($solid)"
  cmp src/sound.wav out/src/sound.wav || fail "sound differs ($solid)"
  "$QUV" a -q --no-filters $solid b.quv src > /dev/null
  ! "$QUV" l -f b.quv | grep -q 'filters:' || fail "--no-filters still filtered"
  [ "$(stat -c %s a.quv)" -lt "$(stat -c %s b.quv)" ] || fail "filters did not make the archive smaller"
done
finish "filters"
