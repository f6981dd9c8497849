#!/bin/bash
# What quv a writes, and nothing else: its temporary files and volume parts
# are new files of its own, private until the archive is whole; -y replaces
# only a file or a link to one; a signal, a write error or a full disk leaves
# none of its files behind.
source "$(dirname "$0")/common.bash"

# Entries enough for "Adding" lines that overfill a small pipe, and a few
# for the rest (more than one 20 KB volume).
mkdir many few
for i in $(seq 120); do echo "line $i" > "many/a-file-with-a-rather-long-name-to-fill-a-pipe-$i.txt"; done
echo one > few/one.txt && head -c 30000 /dev/urandom > few/random.bin
ROOT=0
[ "$(id -u)" -eq 0 ] && ROOT=1
# leftovers FOLDER: the temporary files and volume parts in it.
leftovers() { ls -A "$1" | grep -E '\.quv(tmp|part)$'; }
# The stand-in module of an installer: a Windows program image with the
# module's marker.
python3 - <<'PY'
image = bytearray(b"MZ" + bytes(0x3A) + (0x40).to_bytes(4, "little") + b"PE\0\0")
image += b"QuvHtmlClassName".ljust(4000, b"\0")
open("module.exe", "wb").write(image)
PY

CASE="planted files"
# Files standing at the names of temporary files are not ours: never
# emptied, written, moved or removed. The archive is the runner's own file,
# with the mode a new file gets.
mkdir p && echo victim > victim
echo planted > p/arc.quv.quvtmp
ln -s ../victim p/set.part1.quv.quvpart
echo old > p/arc.quv && chmod 606 p/arc.quv
[ $ROOT -eq 0 ] || chown 65534:65534 p/arc.quv p/arc.quv.quvtmp
(umask 027 && "$QUV" a -q -y p/arc.quv few && "$QUV" a -q -y -v20k p/set.quv few) > /dev/null 2> err.log ||
  fail "quv a: $(cat err.log)"
[ "$(cat p/arc.quv.quvtmp)" = planted ] || fail "a planted temporary file was used"
[ -L p/set.part1.quv.quvpart ] && [ "$(cat victim)" = victim ] || fail "a planted link was removed or written through"
[ "$(stat -c %u:%a p/arc.quv)" = "$(id -u):640" ] || fail "archive owner and mode: $(stat -c %u:%a p/arc.quv)"
[ "$(stat -c %a p/set.part1.quv p/set.part2.quv | sort -u)" = 640 ] || fail "volume modes"
"$QUV" t p/arc.quv > /dev/null && "$QUV" t p/set.part1.quv > /dev/null || fail "the archives do not test"

CASE="long names"
# A name of 253 bytes, near the limit of most file systems, still leaves
# room for the temporary name: the name is cut there, between characters.
long=$(python3 -c 'print("x" + "é" * 124)').quv
"$QUV" a -q "$long" few > /dev/null 2> err.log && "$QUV" t "$long" > /dev/null || fail "$(cat err.log)"

CASE="private until whole"
# quv writes its "Adding" lines to a pipe that nobody reads, so it waits with
# the archive unfinished: the temporary file is readable by its owner alone.
# A hangup then ends the run with nothing left.
python3 - "$QUV" <<'PY' || fail "see above"
import fcntl, glob, os, signal, subprocess, sys, time
os.umask(0o022)
r, w = os.pipe()
assert fcntl.fcntl(w, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096) == 4096
quv = subprocess.Popen([sys.argv[1], "a", "private.quv", "many"], stdout=w, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL)
os.close(w)
for _ in range(2000):
    found = glob.glob("private.quv*.quvtmp")
    if found or quv.poll() is not None:
        break
    time.sleep(0.01)
assert found, "no temporary file was seen"
info = os.stat(found[0])
assert (info.st_mode & 0o777, info.st_uid) == (0o600, os.geteuid()), oct(info.st_mode)
quv.send_signal(signal.SIGHUP)
while os.read(r, 65536):
    pass
assert quv.wait() == 255, quv.returncode
assert not glob.glob("private.quv*"), glob.glob("private.quv*")
PY

CASE="SIGPIPE"
# The reader of the listing is gone before quv writes its first line: the
# run is cancelled, as quv x is.
python3 - "$QUV" <<'PY' || fail "see above"
import glob, os, subprocess, sys
r, w = os.pipe()
os.close(r)
def run(*arguments):
    return subprocess.call([sys.argv[1], *arguments], stdout=w, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
code = run("a", "-v20k", "piped.quv", "few")
assert code == 255, code
assert not glob.glob("piped*"), glob.glob("piped*")
code = run("x", "p/arc.quv", "-o", "piped")
assert code == 255, code
PY

CASE="signal while the volumes are written"
# The set is cut from a finished temporary archive: a signal as soon as the
# first volume part appears leaves neither it nor a volume. A thousand
# volumes take long enough to be cut that the signal comes in time.
head -c 16M /dev/zero > zeros.bin
mkdir set
python3 - "$QUV" <<'PY' || fail "see above"
import os, signal, subprocess, sys, time
quv = subprocess.Popen([sys.argv[1], "a", "-q", "-m0", "-v16k", "set/arc.quv", "zeros.bin"],
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
for _ in range(30000):
    if quv.poll() is not None or any(name.endswith(".quvpart") for name in os.listdir("set")):
        break
    time.sleep(0.001)
quv.send_signal(signal.SIGTERM)
assert quv.wait() == 255, quv.returncode
assert not os.listdir("set"), sorted(os.listdir("set"))[:3]
PY
rm -f zeros.bin

CASE="what -y replaces"
# Only a file, or a link to one, which is replaced as a link is by mv.
# Anything else at the name is refused and left as it was, for the archive,
# every volume of a set and an installer.
mkdir t && mkfifo t/fifo && mkdir t/folder
ln -s folder t/link-to-folder && ln -s fifo t/link-to-fifo && ln -s nowhere t/dangling-link
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("t/socket")'
[ $ROOT -eq 0 ] || mknod t/null c 1 3
for target in t/*; do
  kind=$(stat -c %F "$target")
  for switch in -y ""; do
    "$QUV" a $switch "$target" few > /dev/null 2> err.log < /dev/null
    code=$?
    [ $code -eq 9 ] && grep -q "^$target is .*: it is never replaced" err.log ||
      fail "$target ($switch): exit code $code: $(cat err.log)"
    [ "$(stat -c %F "$target")" = "$kind" ] || fail "$target was replaced"
  done
done
[ -z "$(leftovers t)" ] || fail "left behind: $(leftovers t)"
mkdir vol && mkfifo vol/arc.part2.quv
"$QUV" a -q -y -v20k vol/arc.quv few > /dev/null 2> err.log < /dev/null
[ $? -eq 9 ] && grep -q "vol/arc.part2.quv is a FIFO" err.log || fail "volume: $(cat err.log)"
[ -p vol/arc.part2.quv ] && [ "$(ls vol)" = arc.part2.quv ] || fail "volume: $(ls -l vol)"
mkfifo setup.exe
"$QUV" a -q -y -sfx=module.exe setup.exe few > /dev/null 2> err.log < /dev/null
[ $? -eq 9 ] && [ -p setup.exe ] || fail "installer: $(cat err.log)"
echo old > real.quv && ln -s real.quv link.quv
"$QUV" a -q -y link.quv few > /dev/null || fail "a link to a file was not replaced"
[ -f link.quv ] && [ ! -L link.quv ] && [ "$(cat real.quv)" = old ] || fail "the link was written through"

CASE="write errors"
# A file size limit (ulimit -f, in blocks of 1024 bytes) and, where one can
# be mounted, a full file system: while the archive is written, and while
# the volumes are cut from it.
head -c 1500000 /dev/urandom > random.bin
mkdir limit
(ulimit -f 1000 && "$QUV" a -q -m0 limit/arc.quv random.bin > /dev/null 2> err.log < /dev/null)
code=$?
[ $code -eq 5 ] && grep -q "File too large" err.log || fail "size limit: exit code $code: $(cat err.log)"
[ -z "$(ls -A limit)" ] || fail "size limit: left behind: $(ls -A limit)"
mkdir small
if mount -t tmpfs -o size=1m quv-test small 2> /dev/null; then
  # The temporary archive fits, its volumes beside it do not.
  head -c 700000 random.bin > part.bin
  for switches in "-m0 random.bin" "-m0 -v100k part.bin"; do
    "$QUV" a -q small/arc.quv $switches > /dev/null 2> err.log < /dev/null
    code=$?
    [ $code -eq 5 ] && grep -q "No space left on device" err.log || fail "full disk ($switches): exit code $code: $(cat err.log)"
    [ -z "$(ls -A small)" ] || fail "full disk ($switches): left behind: $(ls -A small)"
  done
  umount small
else
  echo "writing: no tmpfs can be mounted here; the full-disk cases are left out"
fi
finish "writing"
