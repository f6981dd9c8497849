# Publishers sign installers after making them: a signature appended by
# osslsigncode (with a self-signed test certificate) verifies, and the signed
# installer still tests and installs silently. The installation script is
# checked when the installer is made.

case_script_findings() {
  mkdir -p src
  echo hello >src/a.txt
  printf 'Title=Setup\r\nTitel=Setup\r\nPath=C:\\App:1\r\n' >script.txt
  "$QUV" a -y -sfx="$MODULE" -z script.txt setup.exe src/ >add.out 2>add.err
  expect_eq $? 1 "exit code with findings"
  grep -q "script.txt line 2: unknown command 'Titel'; the line is ignored" add.err || fail "no finding: $(cat add.err)"
  grep -q "script.txt line 3: Path has a ':'" add.err || fail "no Path finding: $(cat add.err)"
  "$QUV" l setup.exe 2>&1 | grep -q "setup.exe: script line 2: unknown command 'Titel'" || fail "quv l shows no finding"
  "$QUV" a -y --strict -sfx="$MODULE" -z script.txt strict.exe src/ >/dev/null 2>&1
  expect_eq $? 7 "exit code with --strict"
  [ -e strict.exe ] && fail "--strict made an installer"
}

case_signed_installer() {
  mkdir -p src/sub
  echo hello >src/a.txt
  echo world >src/sub/b.txt
  make_sfx setup.exe src
  # Installers are solid by default and keep Windows attributes.
  "$QUV" l setup.exe >list.out
  grep -q '^Solid$' list.out || fail "the installer is not solid"
  grep -q ' Win32 .* a.txt$' list.out || fail "the installer's entries are not Win32 ones: $(cat list.out)"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=QUV Test Publisher" \
    -keyout key.pem -out cert.pem >/dev/null 2>&1 || fail "test certificate"
  osslsigncode sign -certs cert.pem -key key.pem -n "QUV test installer" -in setup.exe -out signed.exe \
    >sign.log 2>&1 || fail "signing: $(cat sign.log)"
  osslsigncode verify -CAfile cert.pem -in signed.exe >verify.log 2>&1 || fail "verification: $(cat verify.log)"
  "$QUV" t -q signed.exe >/dev/null || fail "quv t of the signed installer"
  mkdir out && cd out || return
  timeout 60 "$WINE" ../signed.exe /s
  expect_eq $? 0 "exit code of the signed installer"
  expect_file a.txt hello
  expect_file sub/b.txt world
}

run_case script_findings case_script_findings
run_case signed_installer case_signed_installer
