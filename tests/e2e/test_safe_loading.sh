# A library planted beside the installer is never loaded: the rich edit
# libraries come from the system folder. The planted stand-in leaves a file
# when anything loads it; Wine is told to prefer a native riched20.dll, so a
# search that looked beside the program would find the stand-in.

case_planted_riched20() {
  mkdir -p src downloads
  echo hello >src/a.txt
  make_sfx downloads/setup.exe src
  cp "$FAKE_DLL" downloads/riched20.dll
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched20=n,b"

  # The control: a program in that folder that asks for the library by name
  # does get the stand-in.
  cp "$DRIVER" downloads/careless.exe
  expect_eq "$("$WINE" downloads/careless.exe loadlib riched20.dll | tr -d '\r')" loaded "careless load"
  [ -e downloads/PLANTED-DLL-WAS-LOADED ] || fail "the stand-in did not announce itself"
  rm -f downloads/PLANTED-DLL-WAS-LOADED

  cd downloads || return
  start_installer setup.exe
  wait_window "$TITLE"
  # The log is a rich edit control: the real library was loaded.
  drv controls "$TITLE" | grep -q RICHEDIT || fail "no rich edit control"
  drv click "$TITLE" 1
  finish_installer
  expect_eq "$EXIT_CODE" 0 "exit code"
  [ -e PLANTED-DLL-WAS-LOADED ] && fail "the installer loaded the planted riched20.dll"
  expect_file a.txt hello
}

run_case planted_riched20 case_planted_riched20
