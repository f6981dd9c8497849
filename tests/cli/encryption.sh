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

# Every byte of a password takes part in the key. Bytes that are not UTF-8
# would end its conversion early, and "caf\xe9" would open what "caf" locked:
# they are refused at every command.
"$QUV" a -q -hpcaf cut.quv src/numbers.txt > /dev/null
for command in "x -o cut" t l; do
  expect 7 "the password is not valid UTF-8" "$QUV" $command $'-pcaf\xe9' cut.quv
done
[ ! -e cut ] || fail "a refused password extracted something"
expect 7 "the password is not valid UTF-8" "$QUV" a $'-hpcaf\xe9' refused.quv src/empty
expect 7 "the password is not valid UTF-8" "$QUV" a $'-pcaf\xc3\x28' refused.quv src/empty
[ ! -e refused.quv ] || fail "an archive was made with a refused password"

# A password of 127 bytes, the most there is, and a file that a prompt for
# replacing it would be asked about.
"$QUV" a -q "-p$(printf 'x%.0s' $(seq 127))" long.quv src/numbers.txt > /dev/null
mkdir kept && echo old > kept/numbers.txt
# The prompts below that watch the process run it as nobody when the test
# runs as root: they need the copy of quv and the archives readable.
chmod 755 .
"$QUV" a -q -pk held.quv src/numbers.txt > /dev/null

# On a terminal: -p without a value asks twice for a new archive, once for
# extraction, and the password is not echoed.
python3 - "$QUV" <<'PY' || fail "terminal prompts"
import os, pty, sys
quv = sys.argv[1]
# With `owners`, the copy of quv in src/ runs (as nobody when this is root:
# the build folder may be out of nobody's reach) and the owner of its /proc
# files is noted at each prompt.
def run(args, answers, marker=b"assword", owners=None):
    program = quv if owners is None else "src/program"
    pid, fd = pty.fork()
    if pid == 0:
        if owners is not None and os.getuid() == 0:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        os.execv(program, [program] + args)
    seen = b""
    for answer in answers:
        try:
            while marker not in seen.split(b"\n")[-1]:
                seen += os.read(fd, 1024)
        except OSError:  # it ended before this prompt
            break
        if owners is not None:
            owners.append(os.stat(f"/proc/{pid}/status").st_uid)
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

# A typed password is never cut either: not UTF-8, or longer than 127 bytes,
# it is refused, and the rest of a long line answers no later prompt (here
# the question whether to replace kept/numbers.txt).
code, seen = run(["x", "-q", "-p", "cut.quv", "-o", "cut"], [b"caf\xe9"])
assert code == 7 and b"the password is not valid UTF-8" in seen, seen
assert not os.path.exists("cut/numbers.txt"), seen
code, seen = run(["x", "-q", "-p", "long.quv", "-o", "kept"], [b"x" * 127 + b"yyyy"])
assert code == 7 and b"longer than 127 bytes" in seen, seen
assert open("kept/numbers.txt").read() == "old\n", seen
for answers, message in (([b"x" * 128], b"longer than 127 bytes"), ([b"short", b"y" * 200], b"longer than 127 bytes"),
                         ([b"caf\xe9"], b"not valid UTF-8")):
    code, seen = run(["a", "-q", "-p", "refused.quv", "src/numbers.txt"], answers)
    assert code == 7 and message in seen, seen
    assert not os.path.exists("refused.quv"), seen

# A process that holds a password, from the command line or a prompt, can
# leave no core dump and cannot be read by other processes of its user: the
# kernel gives its /proc files to root then.
owners = []
code, seen = run(["x", "-q", "-pk", "held.quv", "-o", "kept"], [b"c"], b"Replace it?", owners)
assert code == 255 and open("kept/numbers.txt").read() == "old\n", seen
code, seen = run(["a", "-q", "-p", "held2.quv", "src/numbers.txt"], [b"one", b"two"], owners=owners)
assert code == 7 and b"differ" in seen, seen
assert owners == [0, 0, 0], owners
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
