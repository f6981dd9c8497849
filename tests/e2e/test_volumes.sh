# Installers in several volumes: the set extracted whole, a missing volume
# (the next-volume prompt cancelled: an error, no half-written file, no
# setup program), a volume found through the prompt and a set written byte by
# byte without quv. Then NTFS streams and
# a security descriptor stored with the files: Wine keeps a stream as a file
# named "file:stream" beside the file, and a descriptor as mode bits.

# shellcheck source=tests/e2e/script_lib.sh
source "$ROOT/tests/e2e/script_lib.sh"

NEXT_VOLUME="Next volume is required"

# An installer of three volumes: the setup program (a recorder) and a text in
# the first, a random file across all three.
make_set() {
  mkdir -p src
  cp "$RECORDER" src/a-setup.exe
  echo hello >src/a.txt
  head -c 300000 /dev/urandom >src/big.bin
  script <<'EOF2'
Setup=a-setup.exe
Overwrite=0
EOF2
  local size=$(($(stat -c %s "$MODULE") + 70000))
  "$QUV" a -y -z comment.txt -sfx="$MODULE" -v$size setup.exe src/ >/dev/null || fail "quv a -v failed"
  [ -f setup.part3.quv ] && [ ! -e setup.part4.quv ] || fail "not three volumes: $(ls)"
  use_recorder
  mkdir out && cd out || return
}

install() {
  start_installer ../setup.exe
  wait_window "$TITLE"
  drv click "$TITLE" 1
}

case_whole_set() {
  make_set
  install
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt hello
  cmp -s big.bin ../src/big.bin || fail "big.bin differs"
  cd .. && wait_records 1
  expect_eq "$(record_field 1 1)" a-setup.exe "setup program"
}

# The last volume is missing and the prompt is cancelled.
case_missing_volume() {
  make_set
  mv ../setup.part3.quv ../away.quv
  install
  wait_window "$NEXT_VOLUME"
  shot next-volume-prompt "$NEXT_VOLUME"
  expect_match "$(drv text "$NEXT_VOLUME" 101)" '*\\setup.part3.quv' "volume asked for"
  drv click "$NEXT_VOLUME" 2
  wait_window Error
  drv click Error 1
  drv waittext "$TITLE" 1 Close 15000 || fail "no Close button"
  local log
  log=$(drv text "$TITLE" 103)
  shot next-volume-absent-log "$TITLE"
  drv click "$TITLE" 1
  finish_installer
  [ "$EXIT_CODE" != 0 ] || fail "an incomplete set ended with exit code 0"
  expect_match "$log" "*Extracting from setup.part2.quv*The required volume is absent*" "log"
  case "$log" in *"CRC failed"*) fail "the cut file is reported as damaged: $log" ;; esac
  expect_file a.txt hello
  [ ! -e big.bin ] || fail "the cut file was left half-written"
  cd .. && sleep 1
  [ ! -e record.txt ] || fail "the setup program ran after an incomplete installation: $(cat record.txt)"
}

# The prompt is given the volume's new place; the set goes on from there.
case_volume_elsewhere() {
  make_set
  mkdir ../moved && mv ../setup.part3.quv ../moved/
  install
  wait_window "$NEXT_VOLUME"
  drv settext "$NEXT_VOLUME" 101 "$(winpath "$PWD/../moved/setup.part3.quv")"
  drv click "$NEXT_VOLUME" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  cmp -s big.bin ../src/big.bin || fail "big.bin differs"
}

# A set written byte by byte from the block layout, not by quv: the module,
# then a first volume with a whole file and the start of cut.bin, a second
# with its middle, a third with its end and one more file. Each part's header
# carries the CRC of its own bytes, the last one that of the whole file.
write_byte_set() {  # module
  python3 - "$1" <<'PY'
import os, struct, sys, zlib

def seal(header):
    header = header[:5] + struct.pack("<H", len(header)) + header[7:]
    return struct.pack("<H", zlib.crc32(header[2:]) & 0xFFFF) + header[2:]

def prefix(kind, flags):
    return bytes([0, 0, kind]) + struct.pack("<HH", flags, 0)

def start():
    # Volume set (0x01), names in the new numbering (0x10).
    return b"Quv!\x1a\x07\x00" + seal(prefix(0x73, 0x11) + struct.pack("<HI", 0, 0))

def end(more):
    return seal(prefix(0x7B, 1 if more else 0))

def part(name, flags, data, size, crc):
    header = prefix(0x74, flags) + struct.pack("<IIBIIBBHI", len(data), size, 2, crc, 0x5A2C6C21,
                                               29, 0x30, len(name), 0x20) + name
    return seal(header) + data

crc = lambda b: zlib.crc32(b) & 0xFFFFFFFF
small, last, whole = b"first file", b"after the cut", os.urandom(3000)
a, b, c = whole[:1000], whole[1000:2500], whole[2500:]
module = open(sys.argv[1], "rb").read()
v1 = module + start() + part(b"small.txt", 0, small, 10, crc(small)) \
     + part(b"dir\\cut.bin", 0x02, a, 3000, crc(a)) + end(True)
v2 = start() + part(b"dir\\cut.bin", 0x03, b, 3000, crc(b)) + end(True)
v3 = start() + part(b"dir\\cut.bin", 0x01, c, 3000, crc(whole)) \
     + part(b"last.txt", 0, last, 13, crc(last)) + end(False)
for name, data in (("setup.exe", v1), ("setup.part2.quv", v2), ("setup.part3.quv", v3), ("cut.bin", whole)):
    open(name, "wb").write(data)
PY
}

case_byte_built_set() {
  write_byte_set "$MODULE"
  mkdir out && cd out || return
  install
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file small.txt "first file"
  expect_file last.txt "after the cut"
  cmp -s dir/cut.bin ../cut.bin || fail "dir/cut.bin differs"
}

# A self-relative descriptor: owner and group Everyone, and a DACL that lets
# Everyone read and execute but not write.
write_descriptor() {
  python3 - "$1" <<'PY'
import struct, sys
everyone = bytes([1, 1, 0, 0, 0, 0, 0, 1]) + struct.pack("<I", 0)
ace = struct.pack("<BBHI", 0, 0, 8 + len(everyone), 0x1200A9) + everyone
acl = struct.pack("<BBHHH", 2, 0, 8 + len(ace), 1, 0) + ace
header = struct.pack("<BBHIIII", 1, 0, 0x8004, 20, 32, 0, 44)
open(sys.argv[1], "wb").write(header + everyone + everyone + acl)
PY
}

# Whether any write permission bit is set (root may write anything anyway).
writable() { (( 0$(stat -c %a "$1") & 0222 )); }

case_streams_and_security() {
  mkdir -p src
  echo main >src/a.txt
  echo "stream text" >"src/a.txt:notes"
  echo readonly >src/ro.txt
  echo "on a read-only file" >"src/ro.txt:extra"
  touch -d '2021-03-04 05:06:08' src/ro.txt
  chmod a-w src/ro.txt
  write_descriptor desc.bin
  "$QUV" a -y --streams --security=desc.bin -sfx="$MODULE" setup.exe src/ >/dev/null || fail "quv a --streams failed"
  mkdir out && cd out || return
  install
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  expect_file a.txt main
  expect_file "a.txt:notes" "stream text"
  expect_file "ro.txt:extra" "on a read-only file"
  # The read-only file got its stream, and is read-only with its time again.
  writable ro.txt && fail "ro.txt is writable after its stream was written: $(stat -c %A ro.txt)"
  expect_eq "$(stat -c %Y ro.txt)" "$(stat -c %Y ../src/ro.txt)" "time of ro.txt"
  # The descriptor took the write permission of a.txt too.
  writable a.txt && fail "the descriptor was not applied to a.txt: $(stat -c %A a.txt)"
}

run_case "whole set" case_whole_set
run_case "missing volume" case_missing_volume
run_case "volume elsewhere" case_volume_elsewhere
run_case "set written byte by byte" case_byte_built_set
run_case "streams and security" case_streams_and_security
