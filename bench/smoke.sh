#!/bin/bash
# Runs every benchmark once on a small corpus, so that none breaks unseen:
#   bench/smoke.sh BUILD   (BUILD holds quv and bench/; ctest runs this as bench.smoke)
# The numbers mean nothing at this size; only that each program runs through
# and every stream it checks decodes. The members are made here, from a few
# hundred kilobytes of local files and generated data, under the names of
# the real corpus (bench/make-corpus.sh).
set -euo pipefail
BUILD=$(realpath "${1:?usage: smoke.sh BUILD}")
HERE=$(dirname "$(realpath "$0")")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
corpus=$WORK/corpus
mkdir -p "$corpus"

python3 - "$corpus" "$BUILD/quv" <<'PY'
import glob, io, math, os, random, struct, sys, tarfile
out, program = sys.argv[1], sys.argv[2]
random.seed(7)
def first(paths, size):
    data = b""
    for p in sorted(paths):
        if len(data) >= size:
            break
        try:
            data += open(p, "rb").read()
        except OSError:
            pass
    return data[:size]
words = first(glob.glob("/usr/share/common-licenses/*"), 1 << 20).split()
text = b" ".join(random.choice(words) for _ in range(40000))
members = {
    "text": text,
    "source": first(glob.glob("/usr/include/*.h"), 300 << 10),
    "elf": open(program, "rb").read()[:300 << 10],
    "xml": b"".join(b'<entry id="%d"><name>%s</name></entry>\n' % (i, random.choice(words)) for i in range(6000)),
    "dict": b"\n".join(sorted(set(words))[:20000]),
}
# A 32-bit x86 program image stands in for "pe": calls and jumps to filter.
pe = bytearray()
for i in range(60000):
    pe += bytes([0xE8]) + struct.pack("<i", random.randint(-4096, 4096)) if i % 5 == 0 else bytes([random.randint(0, 255)])
members["pe"] = bytes(pe)
width, height = 200, 150
rows = b"".join(bytes((x + y) & 255 for x in range(width) for _ in range(3)) + b"\0" * ((-width * 3) % 4)
                for y in range(height))
members["image.bmp"] = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + \
    struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0) + rows
samples = b"".join(struct.pack("<h", int(8000 * math.sin(i / 9) + random.randint(-300, 300))) for i in range(80000))
members["audio.wav"] = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + \
    struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16) + b"data" + struct.pack("<I", len(samples)) + samples
for name, data in members.items():
    open(os.path.join(out, name), "wb").write(data)
buffer = io.BytesIO()
with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
    for name in ("text", "source", "pe", "image.bmp"):
        info = tarfile.TarInfo(name)
        info.size, info.mtime = len(members[name]), 0
        tar.addfile(info, io.BytesIO(members[name]))
open(os.path.join(out, "mixed.tar"), "wb").write(buffer.getvalue())
PY

step() { echo "=== bench smoke: $*"; }
step lz_bench
"$BUILD/bench/lz_bench" -r 1 -m 0 -l 135 "$corpus" > "$WORK/lz.md"
step filters_bench
"$BUILD/bench/filters_bench" -r 1 "$corpus" > "$WORK/filters.md"
step crypt_bench
"$BUILD/bench/crypt_bench" -r 1 > "$WORK/crypt.md"
step lookup_floor
"$BUILD/bench/lookup_floor" 1 > "$WORK/floor.txt"
step extract_bench.sh
QUV=$BUILD/quv "$HERE/extract_bench.sh" 4 1 > "$WORK/extract.md"
step pack_threads.sh
"$HERE/pack_threads.sh" "$BUILD/quv" "$corpus" 1 > "$WORK/threads.md"
step ppm_bench.sh
# The installer table needs the win32 module and makensis: left out here.
QUV=$BUILD/quv INSTALLER_MEMBERS= "$HERE/ppm_bench.sh" "$corpus" "$WORK/ppm" 1 > "$WORK/ppm.md"
echo "bench smoke: every benchmark ran"
