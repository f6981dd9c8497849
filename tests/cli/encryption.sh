#!/bin/bash
# quv a -p and -hp, and quv l, t and x on what they make: the right password,
# a wrong one, none, a damaged encrypted header, and the terminal prompt.
source "$(dirname "$0")/common.bash"
expect() {  # expect CODE MESSAGE-PATTERN command...
  local code=$1 pattern=$2
  shift 2
  "$@" > out.log 2> err.log < /dev/null
  local got=$?
  [ "$got" -eq "$code" ] || fail "$* gave $got, expected $code: $(cat err.log)"
  [ -z "$pattern" ] || grep -q "$pattern" out.log err.log || fail "$*: no '$pattern' in: $(cat out.log err.log)"
}

mkdir -p src/sub
cp "$QUV" src/program   # x86 code: the packer filters it
seq 1 30000 > src/numbers.txt
head -c 70000 /dev/urandom > src/sub/random.bin
echo tiny > src/sub/tiny.txt
: > src/empty
echo "Title=Secret installer" > script.txt

for switches in "-p" "-hp" "-s -p" "-s -m5 -hp" "-m0 -hp"; do
  rm -rf a.quv out
  "$QUV" a -q $switches"Pa55 w0rd" -z script.txt a.quv src > pack.log || fail "quv a $switches"
  ! grep -rq "Pa55" pack.log || fail "the password was shown"
  expect 0 "" "$QUV" x -q "-pPa55 w0rd" a.quv -o out
  diff -r src out/src > /dev/null || fail "$switches: extracted files differ"
  expect 0 "All OK" "$QUV" t "-pPa55 w0rd" a.quv
  ! grep -q "Pa55" out.log err.log || fail "the password was shown"
  expect 0 "Secret installer" "$QUV" l "-pPa55 w0rd" a.quv

  # A wrong password: exit code 3, and nothing is left behind (an empty file
  # has no data that a password could fail on).
  expect 3 "wrong password" "$QUV" x -q -pwrong a.quv -o wrong
  [ -z "$(find wrong -type f -size +0 2>/dev/null)" ] || fail "$switches: files left by a wrong password"
  if [[ $switches == *-hp* ]]; then
    ! grep -q "No files" err.log || fail "a wrong header password reported as no files"
    # Without a password nothing is listed, not even the comment.
    expect 255 "No password for a.quv: give it with -p" "$QUV" l a.quv
    ! grep -q "Secret" out.log || fail "the script was shown without the password"
  else
    expect 0 "numbers.txt" "$QUV" l a.quv
    grep -q "Secret installer" out.log || fail "-p hides the comment"
  fi
done

# The filters work under encryption, and quv l -f decodes encrypted entries.
"$QUV" a -q -y -s -pk a.quv src > /dev/null
"$QUV" l -f -pk a.quv | grep -q 'program  \[filters: x86' || fail "no x86 filter in an encrypted entry"

# Salts come from the system: two runs on the same files differ.
"$QUV" a -q -y -ps a1.quv src/numbers.txt > /dev/null
"$QUV" a -q -y -ps a2.quv src/numbers.txt > /dev/null
! cmp -s a1.quv a2.quv || fail "two archives with the same password are the same bytes"

# A damaged encrypted header: exit code 3, the entries before it extracted,
# nothing from it on.
mkdir three && echo one > three/1.txt && echo two > three/2.txt && echo three > three/3.txt
"$QUV" a -q -m0 -hpk h.quv three/1.txt three/2.txt three/3.txt > /dev/null
python3 - <<'PY'
data = bytearray(open("h.quv", "rb").read())
# Signature and main header (20 bytes), three blocks of one size (salt, header
# with its fill bytes, 16 bytes of data), the end block (salt and 16 bytes).
block = (len(data) - 20 - 24) // 3
assert 20 + 3 * block + 24 == len(data)
data[20 + block + 8 + 3] ^= 0x40  # inside the second file header
open("damaged.quv", "wb").write(data)
PY
expect 3 "CRC failed in the encrypted file damaged.quv (wrong password ?)" "$QUV" x -pk damaged.quv -o damaged
[ -e damaged/1.txt ] || fail "the entry before the damage was not extracted"
[ ! -e damaged/2.txt ] && [ ! -e damaged/3.txt ] || fail "entries from the damage on were extracted"

expect 7 "longer than 127 bytes" "$QUV" a long.quv "-p$(printf 'x%.0s' $(seq 128))" src/empty
expect 7 "no password given" "$QUV" a nopw.quv -p src/empty

# On a terminal: -p without a value asks twice for a new archive, once for
# extraction, and the password is not echoed.
python3 - "$QUV" <<'PY' || fail "terminal prompts"
import os, pty, sys
quv = sys.argv[1]
def run(args, answers):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(quv, [quv] + args)
    seen = b""
    for answer in answers:
        while b"assword" not in seen.split(b"\n")[-1]:
            seen += os.read(fd, 1024)
        seen += b"\n"
        os.write(fd, answer + b"\n")
    while True:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), seen
code, seen = run(["a", "-q", "-hp", "tty.quv", "src/numbers.txt"], [b"typed secret", b"typed secret"])
assert code == 0, seen
assert b"typed" not in seen, seen
code, seen = run(["x", "-q", "-p", "tty.quv", "-o", "tty"], [b"typed secret"])
assert code == 0 and b"typed" not in seen, seen
assert open("tty/numbers.txt").read() == open("src/numbers.txt").read()
code, seen = run(["a", "-q", "-p", "mismatch.quv", "src/numbers.txt"], [b"one", b"two"])
assert code == 7 and b"differ" in seen, seen
PY
# No password and no terminal: each encrypted entry is reported and passed
# over, and the plain entries after it still come out (exit code 1).
echo one > m1 && echo two > m2 && echo three > m3
"$QUV" a -q -m0 -pk enc.quv m1 > /dev/null && "$QUV" a -q -m0 plain.quv m2 m3 > /dev/null || fail "quv a mixed"
python3 - "$CLI_TESTS" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from blocks import blocks
enc, plain = open("enc.quv", "rb").read(), open("plain.quv", "rb").read()
head, enc_blocks = blocks(enc)
_, plain_blocks = blocks(plain)
take = lambda data, b: data[b[0]:b[0] + b[1]]
out = head + take(enc, enc_blocks[0]) + take(plain, plain_blocks[0]) + take(enc, enc_blocks[0]) + \
    take(plain, plain_blocks[1]) + take(plain, plain_blocks[-1])
open("mixed.quv", "wb").write(out)
PY
for command in "x -o mixed" t; do
  expect 1 "m1 needs a password; skipped" "$QUV" $command mixed.quv
  [ "$(grep -c "needs a password" err.log)" -eq 2 ] || fail "$command: each encrypted entry reported: $(cat err.log)"
  grep -q " 2 files" out.log || fail "$command: the plain entries: $(cat out.log)"
done
[ "$(cat mixed/m2)$(cat mixed/m3)" = twothree ] && [ ! -e mixed/m1 ] || fail "plain entries after the encrypted one"
finish encryption
